/*
 * Plays a text of steps, one to a line, against the live main window and returns a code that tells
 * whether they all went through. RunScript parses the text, installs TScriptDialogs, builds the
 * form and a TScriptRunner and enters the event loop, where a short timer offers the step at next_
 * to Try until it is done, fails or exceeds StepTimeout. Handlers call Advance just before they
 * act, because the action may open a modal loop in which the ticks must already serve the
 * following steps. Message answers and file names are queued ahead of the boxes that take them.
 */
#include "Uscript.h"

#include "Fmain.h"
#include "Fmap.h"
#include "Fproped.h"
#include "PropEdit.h"
#include "Ucmdline.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Uinifile.h"
#include "Umap.h"
#include "Umapcanvas.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace {

// How long a step may wait for what it needs; AQ_SCRIPT_STEP_TIMEOUT_MS
// sets another limit (tests of failing steps keep it short).
int StepTimeout()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("AQ_SCRIPT_STEP_TIMEOUT_MS", &ok);
    // An unset variable, a text that is no number, zero and negative values all leave the limit at
    // 30 seconds.
    return ok && ms > 0 ? ms : 30000;
}

// Words of a line: blanks separate, double quotes group.
QStringList Words(const QString& line)
{
    QStringList words;
    QString word;
    // any tells an empty quoted word from no word at all: the line set "Node ID" "" gives three
    // words, the last one empty, while a run of blanks gives none. Quotes may also open inside a
    // word, and an unclosed one reaches to the end of the line.
    bool quoted = false, any = false;
    for (const QChar c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any) words.append(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.append(word);
    return words;
}

// Reduces a caption to what a script writes: "&Node ID: " becomes "Node ID". One colon at most is
// taken off, and the second trim removes blanks that stood before it.
QString Plain(QString caption)
{
    caption.remove('&');
    caption = caption.trimmed();
    if (caption.endsWith(':')) caption.chop(1);
    return caption.trimmed();
}

void Say(const QString& text)
{
    std::fprintf(stdout, "%s\n", qUtf8Printable(text));
    // Flushed line by line, so that the progress is out even if the program ends abruptly in the
    // next step.
    std::fflush(stdout);
}

// The verbs of a script and how many words each takes.
struct TStepVerb {
    // Written in lower case, because ParseScript lowers the script's word before it compares.
    const char* Verb;
    int MinArgs;
    int MaxArgs;
};
// ParseScript enforces these counts, so the handlers may read the arguments up to MinArgs without
// a test. The limit of 99 is for menu paths, which may be written without quotes and then fall
// apart at their blanks until Menu joins them again.
const TStepVerb StepVerbs[] = {
    {"menu", 1, 99},          {"answer", 2, 2},       {"file", 1, 1},
    {"set", 2, 2},            {"prop", 2, 2},         {"click", 1, 1},
    {"key", 1, 1},            {"type", 1, 1},         {"mouse", 2, 4},
    {"expect-caption", 1, 1}, {"expect-text", 2, 2},  {"expect-file", 1, 2},
    {"expect-pixel", 3, 5},   {"screenshot", 1, 2},   {"wait", 1, 1},
    {"close", 0, 0},          {"tool", 1, 1},         {"expect-prop", 2, 2},
    {"expect-checked", 2, 2}, {"expect-enabled", 2, 99},
};

// ------------------------------------------------------------------------
// Message boxes and file choosers answered by the script.

class TScriptDialogs : public TDialogs {
public:
    // One queued reply; Line is the script line, kept for the error text when the reply does not
    // fit or is never taken.
    struct TAnswer {
        int Line = 0;
        QString Text;
        int Button = mbOK;
    };
    // Taken strictly from the front. Message returns without an event loop, so no later step can
    // help it: the "answer" step has to stand before the step that brings up the box.
    std::deque<TAnswer> Answers;
    // The script line and the absolute path, one pair for each chooser expected, in their order of
    // appearance.
    std::deque<std::pair<int, QString>> Files;
    std::function<void(const QString&)> Fail;
    // Set by the runner when the script has failed. Boxes then get their default, choosers an
    // empty answer and dialogs do not open, so the program can unwind without further steps.
    bool Failed = false;

    // The front answer must occur somewhere in the message, line breaks included as they are. The
    // printed copy shows blanks instead: "Saved.\nGo on?" appears as "Saved. Go on?", yet an
    // answer for "Saved. Go" would not match, so the text should lie within one line of the
    // message.
    int Message(TMsgKind, const QString& text, int buttons, int defaultButton) override
    {
        QString shown = text;
        shown.replace("\r\n", "\n").replace('\r', '\n');
        Say("  message: " + QString(shown).replace('\n', ' '));
        if (Failed) return defaultButton;
        if (Answers.empty() || !shown.contains(Answers.front().Text)) {
            Fail("unexpected message \"" + QString(shown).replace('\n', ' ') + "\"");
            return defaultButton;
        }
        // Copied before the pop, which destroys the entry at the front.
        const TAnswer answer = Answers.front();
        Answers.pop_front();
        // buttons is a set of flags, so the test asks whether the scripted button is among those
        // the box offers.
        if (!(buttons & answer.Button)) {
            Fail(QString("line %1: the message has no such button").arg(answer.Line));
            return defaultButton;
        }
        return answer.Button;
    }
    // Open, save and directory requests share one queue, so their order in the script counts, not
    // their sort. An empty answer is what the caller gets when the script has failed or has no
    // name left.
    TFileAnswer Choose(const QString& title)
    {
        Say("  file chooser: " + title);
        TFileAnswer answer;
        if (Failed) return answer;
        if (Files.empty()) {
            Fail("unexpected file chooser \"" + title + "\"");
            return answer;
        }
        answer.FileName = Files.front().second;
        Files.pop_front();
        return answer;
    }
    TFileAnswer OpenFile(const TFileRequest& request) override { return Choose(request.Title); }
    TFileAnswer SaveFile(const TFileRequest& request) override { return Choose(request.Title); }
    QString ChooseDirectory(const QString& title, const QString&) override
    {
        return Choose(title).FileName;
    }
    int Exec(QObject* dialog, const QString& name) override
    {
        auto* d = qobject_cast<QDialog*>(dialog);
        if (Failed || !d) return 0;
        Say("  dialog: " + name);
        // Runs the dialog's real modal loop; the runner's timer goes on inside it, and it is the
        // following steps that fill in and close the dialog.
        return d->exec() == QDialog::Accepted ? 1 : 0;
    }
};

// ------------------------------------------------------------------------
// The runner.

class TScriptRunner : public QObject {
public:
    // The steps are not changed after this, which lets Tick keep a reference to one across nested
    // loops. The first tick can come only once the event loop runs, so RunScript still has time to
    // set the two directories.
    TScriptRunner(TMainForm& form, std::vector<TScriptStep> steps, TScriptDialogs& dialogs)
        : form_(form), steps_(std::move(steps)), dialogs_(dialogs)
    {
        dialogs_.Fail = [this](const QString& why) { Fail(why); };
        Schedule();
    }

    // Final only after Conclude, which may still turn a 0 into a failure.
    int Code() const { return code_; }

private:
    // Whether a step can be done now; `why` says what it waits for.
    enum TResult { Waiting, Done, Failed };

    // One tick at a time, each a new timer: a step that opens a modal loop
    // keeps the chain going inside it (a timer never fires again while its
    // own event is being handled).
    void Schedule()
    {
        // The runner is the timer's context, so a shot still pending when the runner is destroyed
        // is dropped.
        QTimer::singleShot(10, this, [this] { Tick(); });
    }

    void Tick()
    {
        if (finished_) return;
        // Set up before the step is tried; if the step blocks in a modal loop, nothing after Try
        // would run until that loop ends.
        Schedule();
        // A tick that arrives inside a nested loop before Advance must not try the same step a
        // second time. Once Advance has cleared the flag, such ticks go on with the next step.
        if (ticking_) return;
        if (next_ >= steps_.size()) {
            Finish();
            return;
        }
        // Starts at the first attempt and is invalidated by Advance, so each step has the whole
        // limit to itself.
        if (waitingSince_.isValid() == false) waitingSince_.start();
        const TScriptStep& step = steps_[next_];
        QString why;
        // A step may block (a modal dialog); the ticks inside serve the
        // next steps, so the index moves on before the step is done.
        ticking_ = true;
        const TResult result = Try(step, why);
        ticking_ = false;
        // A waiting step is simply offered again at the next tick; its last reason becomes the
        // error text when the limit is passed.
        if (result == Waiting) {
            if (waitingSince_.elapsed() > StepTimeout())
                FailAt(step, why.isEmpty() ? "timed out" : why);
            return;
        }
        if (result == Failed) FailAt(step, why);
    }

    // Handlers call this once everything that could still make them wait is settled, and directly
    // before the action. Called too late, a modal loop would find the same step still current;
    // called before a return of Waiting, the step would be skipped.
    void Advance(const TScriptStep& step)
    {
        Say(QString("script %1: %2 %3").arg(step.Line).arg(step.Verb, step.Args.join(' ')));
        ++next_;
        waitingSince_.invalidate();
        // The step may open a modal loop: the timer goes on inside it.
        ticking_ = false;
    }

    void FailAt(const TScriptStep& step, const QString& why)
    {
        Fail(QString("line %1 (%2): %3").arg(step.Line).arg(step.Verb, why));
    }

    void Fail(const QString& why)
    {
        // Only the first failure counts; those that follow while the dialogs are being closed are
        // dropped.
        if (finished_) return;
        std::fprintf(stderr, "Aquora2w --script: %s\n", qUtf8Printable(why));
        std::fflush(stderr);
        // Both flags are set before the dialogs are rejected, since their loops unwind from here
        // and neither a tick nor a new message may carry on the script.
        finished_ = true;
        dialogs_.Failed = true;
        code_ = EXIT_FAILED;
        // Every open dialog and loop ends.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        QCoreApplication::exit(EXIT_FAILED);
    }

    void Finish()
    {
        // The window closes before the leftovers are counted, because a question asked on closing
        // may take the last queued answer.
        form_.close();
        Conclude();
        QCoreApplication::exit(code_);
    }

public:
    // After the program's loop: steps left or answers not taken fail.
    void Conclude()
    {
        // Finish and RunScript both come here; the second call, like any call after a failure,
        // changes nothing.
        if (finished_) return;
        finished_ = true;
        // One leftover is reported, the steps first: answers and files that were not taken may
        // just be the consequence of steps that never ran.
        if (next_ < steps_.size()) {
            code_ = EXIT_FAILED;
            std::fprintf(stderr, "Aquora2w --script: line %d: the program closed before this step\n",
                         steps_[next_].Line);
        } else if (!dialogs_.Answers.empty()) {
            code_ = EXIT_FAILED;
            std::fprintf(stderr, "Aquora2w --script: line %d (answer): no message \"%s\" was shown\n",
                         dialogs_.Answers.front().Line, qUtf8Printable(dialogs_.Answers.front().Text));
        } else if (!dialogs_.Files.empty()) {
            code_ = EXIT_FAILED;
            std::fprintf(stderr, "Aquora2w --script: line %d (file): no file chooser was shown\n",
                         dialogs_.Files.front().first);
        }
        std::fflush(stderr);
    }

private:

    // The widgets a step looks in: the modal dialog when one is shown, then
    // every other visible window, the main window last (its tool buttons
    // carry the captions of commands, "Find" among them, and must not hide
    // the buttons of a tool window).
    QList<QWidget*> Roots() const
    {
        QList<QWidget*> roots;
        // The modal dialog is a top-level widget too, so the loop below skips what is already in
        // the list.
        if (QWidget* modal = QApplication::activeModalWidget()) roots.append(modal);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &form_ && !roots.contains(w)) roots.append(w);
        if (form_.isVisible() && !roots.contains(&form_)) roots.append(&form_);
        return roots;
    }

    // The object name has to match exactly, while a caption is reduced by Plain first. The
    // script's own name is not reduced and must be written without "&" and closing colon.
    static bool Matches(QWidget* w, const QString& name)
    {
        if (w->objectName() == name) return true;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return Plain(b->text()) == name;
        if (auto* g = qobject_cast<QGroupBox*>(w)) return Plain(g->title()) == name;
        return false;
    }

    // The visible widget that follows a label in its layout, or null.
    static QWidget* FollowingWidget(QLabel* label)
    {
        // Walks the nested layouts until it meets the label, then takes the next widget of that
        // same layout. Spacers and inner layouts in between are passed over, but a hidden widget
        // ends the search with null rather than giving way to the one after it.
        QWidget* parent = label->parentWidget();
        if (!parent || !parent->layout()) return nullptr;
        const std::function<QWidget*(QLayout*)> search = [&](QLayout* layout) -> QWidget* {
            for (int i = 0; i < layout->count(); ++i) {
                QLayoutItem* item = layout->itemAt(i);
                if (item->widget() == label) {
                    for (int j = i + 1; j < layout->count(); ++j)
                        if (QWidget* w = layout->itemAt(j)->widget()) return w->isVisible() ? w : nullptr;
                    return nullptr;
                }
                if (QLayout* inner = item->layout())
                    if (QWidget* w = search(inner)) return w;
            }
            return nullptr;
        };
        return search(parent->layout());
    }

    // Tries, window by window, the object name of the window, then names and captions of its
    // visible widgets, then labels. "map" and "main" are reserved and come before any control of
    // that name. A disabled control is returned as well, so callers that need an enabled one test
    // it themselves.
    QWidget* Find(const QString& name) const
    {
        if (name == "map") return form_.MapForm() ? form_.MapForm()->Canvas() : nullptr;
        if (name == "main") return &form_;
        for (QWidget* root : Roots()) {
            if (!root->isEnabled() && QApplication::activeModalWidget() != root) continue;
            if (root->objectName() == name) return root;
            // The first match in tree order wins; of two controls with the same caption the second
            // can be reached only by its object name.
            const QList<QWidget*> all = root->findChildren<QWidget*>();
            for (QWidget* w : all)
                if (w->isVisible() && Matches(w, name)) return w;
            for (QWidget* w : all)
                if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible() && label->buddy()
                    && Plain(label->text()) == name)
                    return label->buddy();
            // A label without a buddy stands for the control after it.
            for (QWidget* w : all)
                if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible() && !label->buddy()
                    && Plain(label->text()) == name)
                    if (QWidget* next = FollowingWidget(label)) return next;
        }
        return nullptr;
    }

    // Modeless tool windows are not considered here, although Find looks into them; a caption test
    // therefore sees the modal dialog, the active map or report frame inside the main window, or
    // the main window.
    QWidget* ActiveWindow() const
    {
        if (QWidget* modal = QApplication::activeModalWidget()) return modal;
        if (auto* mdi = form_.findChild<QMdiArea*>())
            if (QMdiSubWindow* sub = mdi->activeSubWindow()) return sub;
        return &form_;
    }

    QString Expand(QString text) const
    {
        static const QRegularExpression var(R"(\$\{([A-Za-z_][A-Za-z0-9_]*)\})");
        QRegularExpressionMatch m;
        int from = 0;
        while ((m = var.match(text, from)).hasMatch()) {
            const QString name = m.captured(1);
            QString value = name == "SCRIPT_DIR" ? ScriptDir
                            : name == "FILE_DIR" ? FileDir
                                                 : qEnvironmentVariable(qPrintable(name));
            text.replace(m.capturedStart(), m.capturedLength(), value);
            // The search goes on behind the inserted value, so a value that itself contains
            // "${...}" is left alone and cannot loop. With ScriptDir "/t", "${SCRIPT_DIR}/a.png"
            // becomes "/t/a.png" and the search resumes at 2. An unset variable gives an empty
            // text.
            from = static_cast<int>(m.capturedStart() + value.size());
        }
        return text;
    }

    // Returns 0 for any other word, which the "answer" step turns into a failure before anything
    // is queued.
    static int ButtonCode(const QString& name)
    {
        const QString n = name.toLower();
        return n == "yes" ? mbYes : n == "no" ? mbNo : n == "ok" ? mbOK : n == "cancel" ? mbCancel : 0;
    }

    // Takes "@ID" and drops the sign. The callers treat false as a failure at once and do not wait
    // for the node to appear.
    bool NodePixel(const QString& at, QPoint& pixel, QString& why) const
    {
        int kind = 0, index = 0;
        if (!ProjectNet.LookupNode(at.mid(1), kind, index)) {
            why = "there is no node " + at.mid(1);
            return false;
        }
        if (!form_.MapForm()) {
            why = "no map";
            return false;
        }
        pixel = form_.MapForm()->Map().NodePixel(kind, index);
        return true;
    }

    // The key code of a typed character (letters by their capital).
    static int KeyOf(QChar c)
    {
        // Qt numbers its letter keys by the capitals and digits by their own character: 'a' gives
        // 65, Qt::Key_A, and '7' gives 55, Qt::Key_7.
        return c.isLetter() && c.unicode() < 128 ? c.toUpper().unicode() : c.unicode();
    }

    static void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(target, &release);
    }

    static void SendMouse(QWidget* w, QPoint pos, Qt::MouseButton button, bool twice)
    {
        const QPointF local(pos);
        const QPointF global(w->mapToGlobal(pos));
        // The buttons argument is the state after the event, so a press carries the button and a
        // release carries none.
        auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent e(type, local, local, global, button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &e);
        };
        // The move comes first, so that a widget which tracks the pointer knows the position
        // before the press.
        send(QEvent::MouseMove, Qt::NoButton);
        send(QEvent::MouseButtonPress, button);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        // A double click follows Qt's own sequence: press, release, double click, release.
        if (twice) {
            send(QEvent::MouseButtonDblClick, button);
            send(QEvent::MouseButtonRelease, Qt::NoButton);
        }
    }

    // What a control shows as text: a label's, an edit's, a list's lines.
    static QString TextOf(QWidget* w)
    {
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
        if (auto* rich = qobject_cast<QTextEdit*>(w)) return rich->toPlainText();
        if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            QAbstractItemModel* m = view->model();
            QString text;
            // Each row becomes one line with tabs between the cells: header "J1" with cells 10 and
            // 20 gives "J1", tab, "10", tab, "20". A header that is only the row's number is Qt's
            // default and is left out, so expected texts need not count rows.
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                // Row labels of a table's vertical header lead the line.
                if (const QString label = m->headerData(r, Qt::Vertical).toString();
                    !label.isEmpty() && label != QString::number(r + 1))
                    cells.append(label);
                for (int c = 0; c < m->columnCount(); ++c) cells.append(m->index(r, c).data().toString());
                text += cells.join('\t') + '\n';
            }
            return text;
        }
        // A group shows what its controls show.
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QStringList texts;
            for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isVisible()) texts.append(TextOf(child));
            return texts.join('\n');
        }
        // For any other widget the window title stands in, which lets a search over a whole window
        // find its caption too.
        return w->windowTitle();
    }

    QWidget* FocusTarget() const
    {
        // Asked anew for each key, as the key before may have moved the focus. Without a focus
        // widget the active window gets the key.
        if (QWidget* f = QApplication::focusWidget()) return f;
        return ActiveWindow();
    }

    TResult Try(const TScriptStep& step, QString& why);
    TResult Menu(const TScriptStep& step, QString& why);
    TResult Set(const TScriptStep& step, QString& why);
    TResult Prop(const TScriptStep& step, QString& why);
    TResult Expect(const TScriptStep& step, QString& why);

public:
    // Both directories serve Expand as SCRIPT_DIR and FILE_DIR; RunScript sets them before the
    // event loop starts.
    QString ScriptDir;
    QString FileDir;

private:
    TMainForm& form_;
    std::vector<TScriptStep> steps_;
    TScriptDialogs& dialogs_;
    // Advance alone moves this index, so it also tells Conclude which step the program never
    // reached.
    std::size_t next_ = 0;
    bool ticking_ = false;
    bool finished_ = false;
    int code_ = 0;
    QElapsedTimer waitingSince_;
    // Measures the "wait" step only and is kept apart from waitingSince_, which measures the limit
    // of the current step.
    QElapsedTimer waitStep_;
};

TScriptRunner::TResult TScriptRunner::Menu(const TScriptStep& step, QString& why)
{
    // "expect-enabled PATH 1|0" looks the item up the same way.
    const bool expect = step.Verb == "expect-enabled";
    QStringList words = step.Args;
    const QString want = expect ? words.takeLast() : QString();
    // Joining and splitting again lets a path stand without quotes: menu File > Save As gives the
    // words "File", ">", "Save", "As" and from them the captions "File " and " Save As", which
    // Plain trims.
    const QStringList path = Expand(words.join(' ')).split('>');
    // The enabled states are brought up to date first, since both forms of the step depend on
    // them.
    form_.UpdateCommands();
    QList<QAction*> actions = form_.menuBar()->actions();
    QAction* found = nullptr;
    for (int i = 0; i < path.size(); ++i) {
        const QString caption = Plain(path[i]);
        found = nullptr;
        // The loop does not stop at a match, so of several items with the same caption the last
        // one is taken.
        for (QAction* a : actions)
            if (!a->isSeparator() && Plain(a->text()) == caption) found = a;
        if (!found) {
            why = "no menu item \"" + caption + "\"";
            return Failed;
        }
        if (i + 1 < path.size()) {
            if (!found->menu()) {
                why = "\"" + caption + "\" has no submenu";
                return Failed;
            }
            // A menu may fill itself only when it opens; the signal gives it that chance without
            // showing it, and the actions are read afterwards.
            emit found->menu()->aboutToShow();
            actions = found->menu()->actions();
        }
    }
    if (expect) {
        // "1" asks for an enabled item and any other word for a disabled one. A mismatch waits, as
        // the state may still change, while a missing item has failed above.
        if (found->isEnabled() != (want == "1")) {
            why = "\"" + path.back().trimmed() + "\" is " + (found->isEnabled() ? "enabled" : "not enabled");
            return Waiting;
        }
        Advance(step);
        return Done;
    }
    if (!found->isEnabled()) {
        why = "\"" + path.back().trimmed() + "\" is not enabled";
        return Waiting;
    }
    Advance(step);
    found->trigger();
    return Done;
}

// Waits for the control to appear and be enabled, then changes it in the manner of its type and
// with the signals a user's action would give. Only the value is expanded; the control's name is
// taken as written.
TScriptRunner::TResult TScriptRunner::Set(const TScriptStep& step, QString& why)
{
    QWidget* w = Find(step.Args[0]);
    const QString value = Expand(step.Args[1]);
    if (!w || !w->isEnabled()) {
        why = "no enabled control \"" + step.Args[0] + "\"";
        return Waiting;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        Advance(step);
        edit->setFocus();
        edit->selectAll();
        // The old text is selected, so the insertion replaces it, and insert respects the edit's
        // validator where setText would not. The signals are sent so that handlers which wait for
        // typing or for Enter run as well.
        edit->insert(value);
        emit edit->textEdited(edit->text());
        emit edit->editingFinished();
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        const int index = box->findText(value);
        // An item missing from a fixed list is a failure at once; an editable box takes the value
        // as free text instead.
        if (index < 0 && !box->isEditable()) {
            why = "\"" + step.Args[0] + "\" has no item \"" + value + "\"";
            return Failed;
        }
        Advance(step);
        if (index >= 0) {
            box->setCurrentIndex(index);
            // setCurrentIndex does not send activated, so handlers that listen for the user's
            // choice would otherwise miss it.
            emit box->activated(index);
        } else {
            box->setEditText(value);
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        Advance(step);
        // A text that is no number counts as 0, and the box limits the value to its range.
        spin->setValue(value.toInt());
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
        Advance(step);
        dspin->setValue(value.toDouble());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
        Advance(step);
        const bool on = value == "1" || value.compare("true", Qt::CaseInsensitive) == 0;
        // Clicked only when the state differs, so the click handlers run and setting the same
        // state twice does no harm. Clicking a checked radio button of an exclusive group leaves
        // it checked.
        if (button->isChecked() != on) button->click();
    } else {
        why = "\"" + step.Args[0] + "\" cannot be set";
        return Failed;
    }
    return Done;
}

TScriptRunner::TResult TScriptRunner::Prop(const TScriptStep& step, QString& why)
{
    TPropEditForm* form = PropEditForm();
    if (!form || !form->isVisible()) {
        why = "the Property Editor is not shown";
        return Waiting;
    }
    TPropEdit* editor = form->Editor();
    QStringList names, values;
    editor->GetProps(names, values);
    // A row name may carry a leading "*" that the script need not write: "Base" finds "*Base" too.
    // The first matching row is taken, and a missing row waits, because the editor may still be
    // showing another object.
    int row = -1;
    for (int r = 0; r < names.size() && row < 0; ++r)
        if (names[r] == step.Args[0] || (names[r].startsWith('*') && names[r].mid(1) == step.Args[0]))
            row = r;
    if (row < 0) {
        why = "the Property Editor has no row \"" + step.Args[0] + "\"";
        return Waiting;
    }
    if (step.Verb == "expect-prop") {
        if (editor->Value(row) != Expand(step.Args[1])) {
            why = "\"" + step.Args[0] + "\" is \"" + editor->Value(row) + "\"";
            return Waiting;
        }
        Advance(step);
        return Done;
    }
    Advance(step);
    // The value cell clicked, the text typed, Enter.
    QTableWidget* grid = editor->Grid();
    // Values stand in column 1. visualRect gives viewport coordinates, which is why the click goes
    // to the viewport and not to the grid.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    SendMouse(grid->viewport(), cell.center(), Qt::LeftButton, false);
    // If the click has opened a line edit, its text is replaced in one go; otherwise the text is
    // typed at the grid key by key.
    QWidget* target = editor->Editing() ? QApplication::focusWidget() : grid;
    if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        edit->selectAll();
        edit->insert(Expand(step.Args[1]));
    } else {
        grid->setFocus();
        // The focus is read again for each character, since the first one may open an editor that
        // takes over the rest.
        for (const QChar c : Expand(step.Args[1]))
            SendKey(QApplication::focusWidget() ? QApplication::focusWidget() : grid, KeyOf(c),
                    Qt::NoModifier, c);
    }
    SendKey(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Return,
            Qt::NoModifier, "\r");
    return Done;
}

// Each verb returns Waiting until its condition holds and then reaches the common Advance at the
// end, so an expectation has the whole step limit to come true. Wrongly written steps, such as a
// bad colour, fail at once.
TScriptRunner::TResult TScriptRunner::Expect(const TScriptStep& step, QString& why)
{
    const QString& verb = step.Verb;
    if (verb == "expect-caption") {
        const QString want = Expand(step.Args[0]);
        const QString have = ActiveWindow()->windowTitle();
        if (have != want) {
            why = "the caption is \"" + have + "\", not \"" + want + "\"";
            return Waiting;
        }
    } else if (verb == "expect-text") {
        const QString want = Expand(step.Args[1]);
        if (step.Args[0] == "*") {
            // Any control of the active window.
            QWidget* root = ActiveWindow();
            QList<QWidget*> all = root->findChildren<QWidget*>();
            // The window itself is searched too, before its controls.
            all.prepend(root);
            for (QWidget* w : all)
                if (w->isVisible() && TextOf(w).contains(want)) {
                    Advance(step);
                    return Done;
                }
            why = "the active window does not show \"" + want + "\"";
            return Waiting;
        }
        QWidget* w = Find(step.Args[0]);
        const QString have = w ? TextOf(w) : QString();
        if (!w || !have.contains(want)) {
            why = w ? "\"" + step.Args[0] + "\" does not show \"" + want + "\"" : "no control \"" + step.Args[0] + "\"";
            return Waiting;
        }
    } else if (verb == "expect-file") {
        const QString name = Expand(step.Args[0]);
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            why = "no file " + name;
            return Waiting;
        }
        // The file is opened and read anew at each attempt, so one still being written is found
        // complete in the end. The content is taken as UTF-8.
        if (step.Args.size() > 1 && !QString::fromUtf8(file.readAll()).contains(Expand(step.Args[1]))) {
            why = name + " does not contain \"" + step.Args[1] + "\"";
            return Waiting;
        }
    } else if (verb == "expect-pixel") {
        QWidget* w = Find(step.Args[0]);
        if (!w) {
            why = "no control \"" + step.Args[0] + "\"";
            return Waiting;
        }
        QPoint p;
        // Index of the colour: "map @J1 #FF0000 10" has it at 2 and the tolerance at 3, while "map
        // 40 60 #FF0000 10" has them at 3 and 4.
        int next = 2;
        if (step.Args[1].startsWith('@')) {
            if (!NodePixel(step.Args[1], p, why)) return Failed;
        } else {
            p = QPoint(step.Args[1].toInt(), step.Args[2].toInt());
            next = 3;
        }
        // The word count alone does not ensure a colour: "map 40 60" has the three words required
        // and ends here.
        if (next >= step.Args.size()) {
            why = "no colour";
            return Failed;
        }
        // "!#RRGGBB": any colour but that one.
        const bool unlike = step.Args[next].startsWith('!');
        const QColor want(unlike ? step.Args[next].mid(1) : step.Args[next]);
        if (!want.isValid()) {
            why = "no colour \"" + step.Args[next] + "\"";
            return Failed;
        }
        const int tolerance = next + 1 < step.Args.size() ? step.Args[next + 1].toInt() : 0;
        const QImage image = w->grab().toImage();
        if (!image.rect().contains(p)) {
            why = QString("(%1, %2) lies outside \"%3\"").arg(p.x()).arg(p.y()).arg(step.Args[0]);
            return Failed;
        }
        // The tolerance applies to red, green and blue separately: #F80000 against #FF0000 differs
        // by 7 in red, which is near for a tolerance of 10 and not for 5.
        const QColor have = image.pixelColor(p);
        const bool near = std::abs(have.red() - want.red()) <= tolerance
                          && std::abs(have.green() - want.green()) <= tolerance
                          && std::abs(have.blue() - want.blue()) <= tolerance;
        // Without "!" the step waits while the colour is not near, with "!" while it is near; both
        // are the case where the two flags are equal.
        if (near == unlike) {
            why = QString("the pixel at (%1, %2) is %3").arg(p.x()).arg(p.y()).arg(have.name());
            return Waiting;
        }
    } else if (verb == "expect-checked") {
        auto* button = qobject_cast<QAbstractButton*>(Find(step.Args[0]));
        if (!button) {
            why = "no check box \"" + step.Args[0] + "\"";
            return Waiting;
        }
        if (button->isChecked() != (step.Args[1] == "1")) {
            why = QString("\"%1\" is %2").arg(step.Args[0], button->isChecked() ? "checked" : "not checked");
            return Waiting;
        }
    }
    Advance(step);
    return Done;
}

TScriptRunner::TResult TScriptRunner::Try(const TScriptStep& step, QString& why)
{
    const QString& verb = step.Verb;
    const QStringList& args = step.Args;
    // "expect-enabled" and "expect-prop" must be sent off before the test for the "expect-"
    // prefix: Expect has no branch for them and would let them pass unchecked.
    if (verb == "menu" || verb == "expect-enabled") return Menu(step, why);
    if (verb == "set") return Set(step, why);
    if (verb == "prop" || verb == "expect-prop") return Prop(step, why);
    if (verb.startsWith("expect-")) return Expect(step, why);
    if (verb == "answer") {
        const int button = ButtonCode(args[1]);
        if (!button) {
            why = "no button \"" + args[1] + "\"";
            return Failed;
        }
        Advance(step);
        dialogs_.Answers.push_back({step.Line, Expand(args[0]), button});
        return Done;
    }
    if (verb == "file") {
        Advance(step);
        // Made absolute now, so a later change of the current directory does not matter.
        dialogs_.Files.push_back({step.Line, QFileInfo(Expand(args[0])).absoluteFilePath()});
        return Done;
    }
    if (verb == "click") {
        // Find may return a group box with this caption, so the buttons are searched again on
        // their own. A button found but disabled leads on to the tabs and then to waiting.
        QWidget* w = Find(args[0]);
        // A group of the same caption does not hide the button.
        if (!qobject_cast<QAbstractButton*>(w))
            for (QWidget* root : Roots())
                for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
                    if (!qobject_cast<QAbstractButton*>(w) && b->isVisible() && Plain(b->text()) == args[0])
                        w = b;
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isEnabled()) {
            Advance(step);
            button->click();
            return Done;
        }
        // A tab by its caption.
        for (QWidget* root : Roots())
            for (QTabWidget* tabs : root->findChildren<QTabWidget*>())
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isVisible() && Plain(tabs->tabText(i)) == args[0]) {
                        Advance(step);
                        tabs->setCurrentIndex(i);
                        return Done;
                    }
        why = "no enabled button \"" + args[0] + "\"";
        return Waiting;
    }
    if (verb == "key") {
        const QKeySequence sequence(args[0]);
        if (sequence.isEmpty()) {
            why = "no key \"" + args[0] + "\"";
            return Failed;
        }
        Advance(step);
        // Of a sequence of several key presses only the first is sent.
        const QKeyCombination combination = sequence[0];
        const int key = combination.key();
        // Only these keys carry a text; a letter sent by "key" arrives without one, so characters
        // to be entered belong in a "type" step.
        QString text;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) text = "\r";
        else if (key == Qt::Key_Escape) text = QString(QChar(27));
        SendKey(FocusTarget(), key, combination.keyboardModifiers(), text);
        return Done;
    }
    if (verb == "type") {
        Advance(step);
        for (const QChar c : Expand(args[0])) SendKey(FocusTarget(), KeyOf(c), Qt::NoModifier, c);
        return Done;
    }
    if (verb == "mouse") {
        QWidget* w = Find(args[0]);
        if (!w || !w->isVisible()) {
            why = "no control \"" + args[0] + "\"";
            return Waiting;
        }
        QPoint p;
        // As with the pixel test, "@ID" takes one word and a position two: "map @J1 double" reads
        // its click kind at 2, "map 40 60 right" at 3. Words other than "right" and "double" mean
        // a single left click.
        int next = 2;
        if (args[1].startsWith('@')) {
            if (!NodePixel(args[1], p, why)) return Failed;
        } else if (args.size() >= 3) {
            p = QPoint(args[1].toInt(), args[2].toInt());
            next = 3;
        } else {
            why = "no pixel";
            return Failed;
        }
        const QString how = next < args.size() ? args[next] : QString("left");
        // A list or grid takes its clicks in its viewport (a pixel of the
        // whole control, headers included).
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            // With the viewport at (30, 20) inside a grid, the pixel (100, 50) of the grid becomes
            // (70, 30) of the viewport.
            p = area->viewport()->mapFrom(area, p);
            w = area->viewport();
        }
        Advance(step);
        SendMouse(w, p, how == "right" ? Qt::RightButton : Qt::LeftButton, how == "double");
        return Done;
    }
    if (verb == "screenshot") {
        QWidget* w = args.size() > 1 ? Find(args[1]) : ActiveWindow();
        if (!w) {
            why = "no control \"" + args[1] + "\"";
            return Waiting;
        }
        const QString name = Expand(args[0]);
        Advance(step);
        if (!w->grab().save(name, "PNG")) {
            why = "cannot write \"" + name + "\"";
            return Failed;
        }
        return Done;
    }
    if (verb == "wait") {
        // Started at the first attempt and compared at each tick. The step's own limit goes on
        // meanwhile, so a wait longer than StepTimeout, above 30000 by default, ends as timed out.
        if (!waitStep_.isValid()) waitStep_.start();
        if (waitStep_.elapsed() < args[0].toInt()) return Waiting;
        waitStep_.invalidate();
        Advance(step);
        return Done;
    }
    if (verb == "tool") {
        // Looks through the tool bars of the main window by text or tool tip. A disabled tool is
        // waited for, a missing one fails at once.
        for (QToolBar* bar : form_.findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && (Plain(a->text()) == args[0] || Plain(a->toolTip()) == args[0])) {
                    if (!a->isEnabled()) {
                        why = "the tool \"" + args[0] + "\" is not enabled";
                        return Waiting;
                    }
                    Advance(step);
                    a->trigger();
                    return Done;
                }
        why = "no tool \"" + args[0] + "\"";
        return Failed;
    }
    if (verb == "close") {
        // If the program's loop ends with the window, any steps after this one are reported by
        // Conclude.
        Advance(step);
        form_.close();
        return Done;
    }
    why = "unknown step";
    return Failed;
}

} // namespace

// Either all lines are accepted or steps is returned empty with the first error, so a script with
// a mistake near its end does not run halfway. Line numbers count from 1 and include blank and
// comment lines, as an editor shows them.
bool ParseScript(const QString& text, std::vector<TScriptStep>& steps, QString& error)
{
    steps.clear();
    const QStringList lines = QString(text).replace("\r\n", "\n").split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // The trimmed line has at least one character that is not blank, so there is a first word
        // to take.
        QStringList words = Words(line);
        TScriptStep step;
        step.Line = i + 1;
        step.Verb = words.takeFirst().toLower();
        step.Args = words;
        const TStepVerb* known = nullptr;
        for (const TStepVerb& v : StepVerbs)
            if (step.Verb == v.Verb) known = &v;
        if (!known) {
            error = QString("line %1: unknown step \"%2\"").arg(step.Line).arg(step.Verb);
            steps.clear();
            return false;
        }
        if (step.Args.size() < known->MinArgs || step.Args.size() > known->MaxArgs) {
            error = QString("line %1: \"%2\" takes %3 to %4 words").arg(step.Line).arg(step.Verb)
                        .arg(known->MinArgs).arg(known->MaxArgs);
            steps.clear();
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

int RunScript(const TCommandLine& line)
{
    QFile file(line.Script);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Aquora2w --script: cannot read \"%s\"\n", qUtf8Printable(line.Script));
        return EXIT_FAILED;
    }
    std::vector<TScriptStep> steps;
    QString error;
    if (!ParseScript(QString::fromUtf8(file.readAll()), steps, error)) {
        std::fprintf(stderr, "Aquora2w --script: %s: %s\n", qUtf8Printable(line.Script),
                     qUtf8Printable(error));
        return EXIT_FAILED;
    }
    // Without --settings the file name is left as it is, unlike in the screenshot run.
    if (!line.SettingsFile.isEmpty()) SetSettingsFileName(line.SettingsFile);

    TScriptDialogs dialogs;
    SetDialogs(&dialogs);
    int code = 0;
    {
        // The inner block destroys the runner first, then the form, and both before the dialogs
        // are withdrawn, as either may still use them until then.
        TStartOptions options;
        options.FileName = line.FileName;
        TMainForm form(options);
        form.show();
        TScriptRunner runner(form, std::move(steps), dialogs);
        runner.ScriptDir = QFileInfo(line.Script).absolutePath();
        runner.FileDir = line.FileName.isEmpty() ? QDir::currentPath()
                                                 : QFileInfo(line.FileName).absolutePath();
        // The loop's own result is not used: it may also end because the window was closed early,
        // and Conclude then turns the remaining steps into a failure.
        QApplication::exec();
        runner.Conclude();
        code = runner.Code();
    }
    SetDialogs(nullptr);
    return code;
}
