/*
 * Sends each question to the TDialogs in `current`, or to a scripted fallback while none is set.
 * ShowError, ShowWarning, ShowInfo and Confirm only choose kind and buttons and pass through
 * Dialogs(). The scripted implementation records what it was asked, then takes the front answer of
 * the matching queue, so answers must be queued in the order the questions come.
 */
#include "Udialogs.h"

#include <cstdio>

namespace {

TScriptedDialogs& SilentDialogs()
{
    // Built on first use and shared from then on, so its records and queued answers last until the
    // program ends.
    static TScriptedDialogs silent;
    return silent;
}

TDialogs* current = nullptr;

const char* KindName(TMsgKind kind)
{
    switch (kind) {
    case TMsgKind::Error: return "error";
    case TMsgKind::Warning: return "warning";
    case TMsgKind::Information: return "information";
    case TMsgKind::Confirmation: return "confirmation";
    }
    return "message";
}

} // namespace

TDialogs::~TDialogs() = default;

TDialogs& Dialogs()
{
    return current ? *current : SilentDialogs();
}

void SetDialogs(TDialogs* dialogs)
{
    current = dialogs;
}

void ShowError(const QString& text)
{
    Dialogs().Message(TMsgKind::Error, text, mbOK, mbOK);
}

void ShowWarning(const QString& text)
{
    Dialogs().Message(TMsgKind::Warning, text, mbOK, mbOK);
}

void ShowInfo(const QString& text)
{
    Dialogs().Message(TMsgKind::Information, text, mbOK, mbOK);
}

bool Confirm(const QString& text, int defaultButton)
{
    // The default button applies only when the implementation falls back to it; mbNo makes an
    // unanswered scripted confirmation return false.
    return Dialogs().Message(TMsgKind::Confirmation, text, mbYes | mbNo, defaultButton) == mbYes;
}

int TScriptedDialogs::Message(TMsgKind kind, const QString& text, int buttons, int defaultButton)
{
    Messages.push_back({kind, text});
    if (EchoToStderr)
        std::fprintf(stderr, "%s: %s\n", KindName(kind), text.toLocal8Bit().constData());
    int answer = defaultButton;
    if (!MessageAnswers.empty()) {
        answer = MessageAnswers.front();
        MessageAnswers.pop_front();
    }
    // Buttons are single bits: with mbYes | mbNo (12), a queued mbOK (1) gives 12 & 1 = 0 and the
    // default replaces it.
    if (!(answer & buttons))
        answer = defaultButton;
    return answer;
}

TFileAnswer TScriptedDialogs::OpenFile(const TFileRequest& request)
{
    FileTitles << request.Title;
    if (FileAnswers.empty())
        return {};
    TFileAnswer answer = FileAnswers.front();
    FileAnswers.pop_front();
    return answer;
}

TFileAnswer TScriptedDialogs::SaveFile(const TFileRequest& request)
{
    return OpenFile(request);
}

QString TScriptedDialogs::ChooseDirectory(const QString& title, const QString&)
{
    FileTitles << title;
    if (DirectoryAnswers.empty())
        return {};
    QString answer = DirectoryAnswers.front();
    DirectoryAnswers.pop_front();
    return answer;
}

int TScriptedDialogs::Exec(QObject* dialog, const QString& name)
{
    DialogNames << name;
    if (DialogActions.empty())
        return 0;
    // Moved out and popped before the call, so an action that runs another dialog finds its own
    // entry at the front.
    auto action = std::move(DialogActions.front());
    DialogActions.pop_front();
    return action ? action(dialog) : 0;
}

QString TScriptedDialogs::LastText() const
{
    return Messages.empty() ? QString() : Messages.back().Text;
}
