// Uhelp: the program's help.
//
// The help pages are HTML files compiled into the program's resources
// (help/*.html, prefix ":/help"). One table names every topic with its page
// and title; the numbered help contexts of the dialogs are looked up in a
// second table and fall back to the contents. One help window, created on
// first use and reused, shows the pages in a QTextBrowser beside the main
// window.
#ifndef UHELP_H
#define UHELP_H

#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;
class QTextBrowser;

enum class THelpTopic { Contents, UnitsUS, UnitsSI, WhatsNew, Tutorial, ErrorCodes, Windows };

struct THelpTopicInfo {
    THelpTopic Topic;
    const char* Page;   // file name under ":/help/"
    const char* Title;
};

// The topic's entry of the topic table.
const THelpTopicInfo& HelpTopicInfo(THelpTopic topic);
// The page of a topic as a resource URL ("qrc:/help/...").
QUrl HelpTopicUrl(THelpTopic topic);
// The topic (and page anchor) of a numbered help context; false for a
// number without a page of its own (the contents are shown then, under a
// line that names the missing topic).
bool HelpContextTopic(int context, THelpTopic& topic, QString* anchor = nullptr);

class THelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit THelpWindow(THelpTopic topic, QWidget* parent = nullptr);

    void ShowTopic(THelpTopic topic, const QString& anchor = QString());
    // The contents, under a line naming the help context that has no page.
    void ShowMissingContext(int context);
    THelpTopic Topic() const { return topic_; }
    // The line above the page: empty unless a missing context was asked for.
    QString Notice() const;
    QTextBrowser* Browser() const { return browser_; }

private:
    void SourceChanged(const QUrl& url);

    QTextBrowser* browser_ = nullptr;
    QLabel* notice_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    THelpTopic topic_ = THelpTopic::Contents;
};

// Shows a topic in the help window (created on first use, then reused),
// without blocking.
void ShowHelp(THelpTopic topic, QWidget* parent);
// Shows the page of a numbered help context.
void ShowHelpContext(int context, QWidget* parent);
// The help window when one exists.
THelpWindow* HelpWindow();

#endif
