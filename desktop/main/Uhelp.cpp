/*
 * Maps topics and numbered contexts to resource pages and shows them in one shared window.
 * ShowHelp and ShowHelpContext both go through ShowInWindow, which creates the window on demand
 * and then calls ShowTopic. ShowTopic sets the browser's source, and the browser's sourceChanged
 * signal leads to SourceChanged, which keeps topic_ and the title in step, also when the user
 * follows a link or goes back.
 */
#include "Uhelp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <array>

// The resources live in this library; a static library must register them.
static void RegisterHelpResources() { Q_INIT_RESOURCE(help); }

namespace {

// The first entry must stay Contents: HelpTopicInfo falls back to it for a topic that has no
// entry.
const std::array<THelpTopicInfo, 7> HelpTopicTable = {{
    {THelpTopic::Contents, "contents.html", "Help Topics"},
    {THelpTopic::UnitsUS, "units_us.html", "Units of Measurement (US)"},
    {THelpTopic::UnitsSI, "units_si.html", "Units of Measurement (SI)"},
    {THelpTopic::WhatsNew, "whatsnew.html", "What's New"},
    {THelpTopic::Tutorial, "tutorial.html", "Tutorial"},
    {THelpTopic::ErrorCodes, "errorcodes.html", "Input Error Codes"},
    {THelpTopic::Windows, "windows.html", "Windows and Dialogs"},
}};

// Numbered help contexts that have a place in the pages.
struct THelpContext {
    int Context;
    THelpTopic Topic;
    const char* Anchor;
};
// Several contexts may share an anchor, as 164 and 165 do. The search stops at the first match, so
// a second entry for the same number would have no effect.
const THelpContext HelpContextTable[] = {
    {164, THelpTopic::Tutorial, "controls"},   // simple controls editor
    {165, THelpTopic::Tutorial, "controls"},   // rule-based controls editor
    {216, THelpTopic::Tutorial, "demands"},    // demands editor
    {234, THelpTopic::Tutorial, "patterns"},   // pattern editor
    {233, THelpTopic::Tutorial, "curves"},     // curve editor
    {178, THelpTopic::Windows, "calibdata"},      // calibration data
    {306, THelpTopic::Windows, "calibopts"},      // calibration report options
    {307, THelpTopic::Windows, "calibreport"},    // calibration report
    {191, THelpTopic::Windows, "find"},           // map finder
    {193, THelpTopic::Windows, "mapnodes"},       // map options, by page
    {194, THelpTopic::Windows, "maplinks"},
    {195, THelpTopic::Windows, "maplabels"},
    {196, THelpTopic::Windows, "mapsymbols"},
    {197, THelpTopic::Windows, "maparrows"},
    {198, THelpTopic::Windows, "mapnotation"},
    {199, THelpTopic::Windows, "mapbackground"},
    {205, THelpTopic::Windows, "query"},          // map query
    {231, THelpTopic::Windows, "contouroptions"}, // contour plot options
    {245, THelpTopic::Windows, "source"},         // source editor
    {268, THelpTopic::Windows, "energy"},         // energy report
    {280, THelpTopic::Windows, "mapexport"},      // map export
    {282, THelpTopic::Windows, "groupedit"},      // group edit
    {288, THelpTopic::Windows, "mapdimensions"},  // map dimensions
};

const char* const HelpCaption = "AQUORA 2 Help";

// A QPointer turns null when the window is destroyed, for example with its owner, so the next
// request builds a new window instead of using a dead pointer.
QPointer<THelpWindow> TheHelpWindow;

}  // namespace

const THelpTopicInfo& HelpTopicInfo(THelpTopic topic) {
    for (const THelpTopicInfo& info : HelpTopicTable)
        if (info.Topic == topic) return info;
    return HelpTopicTable[0];
}

QUrl HelpTopicUrl(THelpTopic topic) {
    return QUrl(QString("qrc:/help/") + HelpTopicInfo(topic).Page);
}

// Context 234 gives Tutorial, the anchor "patterns" and true. A number without an entry, such as
// 1, gives Contents, a cleared anchor and false, so the outputs are set either way; anchor may be
// null.
bool HelpContextTopic(int context, THelpTopic& topic, QString* anchor) {
    for (const THelpContext& entry : HelpContextTable) {
        if (entry.Context != context) continue;
        topic = entry.Topic;
        if (anchor) *anchor = entry.Anchor;
        return true;
    }
    topic = THelpTopic::Contents;
    if (anchor) anchor->clear();
    return false;
}

// The Qt::Window flag makes this a separate top-level window even with a parent, which still owns
// and deletes it.
THelpWindow::THelpWindow(THelpTopic topic, QWidget* parent) : QWidget(parent, Qt::Window) {
    // Must come before the first page is loaded, or its qrc: URL would find nothing.
    RegisterHelpResources();
    setWindowTitle(HelpCaption);

    auto* contents = new QPushButton("Contents", this);
    back_ = new QPushButton("Back", this);
    forward_ = new QPushButton("Forward", this);
    browser_ = new QTextBrowser(this);
    notice_ = new QLabel(this);
    notice_->setObjectName("HelpNotice");
    notice_->hide();
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    browser_->setSearchPaths({":/help"});

    connect(contents, &QPushButton::clicked, this, [this] { ShowTopic(THelpTopic::Contents); });
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
    // Connected before the ShowTopic call below, so that the first page sets the title too.
    connect(browser_, &QTextBrowser::sourceChanged, this, &THelpWindow::SourceChanged);
    back_->setEnabled(false);
    forward_->setEnabled(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(contents);
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(notice_);
    layout->addWidget(browser_, 1);
    resize(640, 560);

    ShowTopic(topic);
}

void THelpWindow::ShowTopic(THelpTopic topic, const QString& anchor) {
    QUrl url = HelpTopicUrl(topic);
    // The anchor becomes the URL's fragment, as in qrc:/help/tutorial.html#curves.
    if (!anchor.isEmpty()) url.setFragment(anchor);
    browser_->setSource(url);
    topic_ = topic;
    // Removes the line left by an earlier missing context.
    notice_->clear();
    notice_->hide();
}

void THelpWindow::ShowMissingContext(int context) {
    ShowTopic(THelpTopic::Contents);
    // Set after ShowTopic, which would clear it.
    notice_->setText(QString("There is no help topic %1; the contents are shown.").arg(context));
    notice_->show();
}

QString THelpWindow::Notice() const { return notice_->text(); }

void THelpWindow::SourceChanged(const QUrl& url) {
    // fileName() drops the path and the fragment, so tutorial.html#curves still matches
    // tutorial.html. A page outside the table leaves topic_ as it was and gets the plain caption.
    const QString page = url.fileName();
    for (const THelpTopicInfo& info : HelpTopicTable) {
        if (page != info.Page) continue;
        topic_ = info.Topic;
        setWindowTitle(QString(HelpCaption) + " - " + info.Title);
        return;
    }
    setWindowTitle(HelpCaption);
}

namespace {

// The help window belongs to the program's top window, so that it neither
// dies with a dialog that opened it nor outlives the program.
QWidget* HelpOwner(QWidget* parent) {
    // From a button in a dialog owned by the main window, the walk goes from button to dialog to
    // main window and stops there. A null parent stays null and gives a help window without an
    // owner.
    QWidget* w = parent;
    while (w && w->parentWidget()) w = w->parentWidget();
    return w;
}

void ShowInWindow(THelpTopic topic, const QString& anchor, QWidget* parent) {
    // The owner is settled at creation; the parents of later calls are ignored. The constructor
    // shows the topic without an anchor, so ShowTopic has to run for a new window as well.
    if (!TheHelpWindow) TheHelpWindow = new THelpWindow(topic, HelpOwner(parent));
    TheHelpWindow->ShowTopic(topic, anchor);
    TheHelpWindow->show();
    TheHelpWindow->raise();
    TheHelpWindow->activateWindow();
}

}  // namespace

void ShowHelp(THelpTopic topic, QWidget* parent) { ShowInWindow(topic, QString(), parent); }

void ShowHelpContext(int context, QWidget* parent) {
    THelpTopic topic = THelpTopic::Contents;
    QString anchor;
    const bool known = HelpContextTopic(context, topic, &anchor);
    ShowInWindow(topic, anchor, parent);
    // Comes last: ShowInWindow makes sure that the window exists, and its ShowTopic would clear a
    // notice set earlier.
    if (!known) TheHelpWindow->ShowMissingContext(context);
}

THelpWindow* HelpWindow() { return TheHelpWindow; }
