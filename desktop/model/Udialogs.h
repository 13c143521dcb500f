// Udialogs: the one way the desktop program asks its user something.
//
// Message boxes, file and directory choosers and modal dialogs all go through
// the current TDialogs. The program installs the Qt implementation at start;
// tests and the scripted screenshot mode install a TScriptedDialogs, which
// records every text, hands back scripted answers (or each box's default) and
// never blocks. The interface knows nothing of widgets: a modal dialog is
// passed as a QObject and the implementation runs it.
#ifndef UDIALOGS_H
#define UDIALOGS_H

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QObject;

// Kinds of message box.
enum class TMsgKind { Error, Warning, Information, Confirmation };

// Buttons of a message box; a box offers any combination, and the answer is
// one of them.
enum TMsgButton : int { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };

// A file chooser's request. Filters use the stored form "Text|*.a;*.b|...";
// the implementation turns them into its own.
struct TFileRequest {
    QString Title;
    QString Filter;
    int FilterIndex = 1;       // 1-based, as stored
    QString Directory;
    QString InitialName;
    QString DefaultExt;        // without the dot
    bool OfferReadOnly = false; // open: offer "Open as read-only"
};

struct TFileAnswer {
    QString FileName;          // empty: cancelled
    bool ReadOnly = false;
    int FilterIndex = 1;
};

class TDialogs {
public:
    virtual ~TDialogs();
    // Shows a message box and returns the button pressed.
    virtual int Message(TMsgKind kind, const QString& text, int buttons, int defaultButton) = 0;
    virtual TFileAnswer OpenFile(const TFileRequest& request) = 0;
    virtual TFileAnswer SaveFile(const TFileRequest& request) = 0;
    virtual QString ChooseDirectory(const QString& title, const QString& directory) = 0;
    // Runs a modal dialog (a QDialog) and returns its result code
    // (1 accepted, 0 rejected). `name` identifies it to scripts.
    virtual int Exec(QObject* dialog, const QString& name) = 0;
};

// The current implementation; never null (a silent scripted one until the
// program installs its own).
TDialogs& Dialogs();
// Installs an implementation (not owned); nullptr restores the silent one.
void SetDialogs(TDialogs* dialogs);

// Shorthands with the usual buttons.
void ShowError(const QString& text);
void ShowWarning(const QString& text);
void ShowInfo(const QString& text);
// Yes/No confirmation; true for Yes.
bool Confirm(const QString& text, int defaultButton = mbYes);

// The headless implementation: answers from queues, then defaults.
class TScriptedDialogs : public TDialogs {
public:
    struct TRecord {
        TMsgKind Kind;
        QString Text;
    };
    // Every message shown, in order.
    std::vector<TRecord> Messages;
    // Titles of every file chooser and names of every dialog run, in order.
    QStringList FileTitles;
    QStringList DialogNames;

    // Answers given in order; when empty a box answers its default button,
    // a chooser is cancelled and a dialog is rejected.
    std::deque<int> MessageAnswers;
    std::deque<TFileAnswer> FileAnswers;
    std::deque<QString> DirectoryAnswers;
    // Called with the dialog in place of running it; returns the result.
    std::deque<std::function<int(QObject*)>> DialogActions;

    // Texts of messages also go to the standard error stream.
    bool EchoToStderr = false;

    int Message(TMsgKind kind, const QString& text, int buttons, int defaultButton) override;
    TFileAnswer OpenFile(const TFileRequest& request) override;
    TFileAnswer SaveFile(const TFileRequest& request) override;
    QString ChooseDirectory(const QString& title, const QString& directory) override;
    int Exec(QObject* dialog, const QString& name) override;

    // Text of the last message, empty if none.
    QString LastText() const;
};

#endif
