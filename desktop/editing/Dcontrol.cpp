/*
 * Lets the user edit one of the project's two control texts in a modal dialog. EditControls copies
 * the chosen text into a TControlsForm, runs the form through Dialogs() and writes the lines back
 * when the dialog is accepted and its text was changed. SetLines and Lines convert between the
 * project's list of lines and the editor's single text. The modified flag of the editor's document
 * decides between storing and discarding.
 */
#include "Dcontrol.h"

#include "Ueditors.h"
#include "Udialogs.h"
#include "Uglobals.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A fixed-pitch font: the control statements line up in columns.
QFont ControlsFont()
{
    QFont font("Liberation Mono");
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Not an exact match when the named family is not installed; the system's fixed font then
    // replaces the whole font, hints included.
    if (!font.exactMatch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return font;
}

} // namespace

bool EditControls(bool ruleBased)
{
    // A reference, so the assignment after the dialog writes straight into the project's list.
    QStringList& text = ruleBased ? ProjectNet.RuleText : ProjectNet.SimpleControlText;
    TControlsForm form(ruleBased, QApplication::activeWindow());
    form.SetLines(text);
    // 1 is QDialog::Accepted. "OK" on an unchanged text also returns false, so the project is not
    // marked modified for nothing.
    if (Dialogs().Exec(&form, ruleBased ? "rules" : "controls") != 1 || !form.Modified())
        return false;
    text = form.Lines();
    ProjectModified = true;
    NotifyDataChanged();
    return true;
}

TControlsForm::TControlsForm(bool ruleBased, QWidget* parent)
    : QDialog(parent), ruleBased_(ruleBased)
{
    setWindowTitle(ruleBased ? "Rule-Based Controls Editor" : "Simple Controls Editor");
    setObjectName(ruleBased ? "RulesForm" : "ControlsForm");
    editor_ = new QPlainTextEdit(this);
    editor_->setFont(ControlsFont());
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setWordWrapMode(QTextOption::NoWrap);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    status_ = new QLabel(" Click Help to review format of Controls statements", this);
    status_->setFrameShape(QFrame::StyledPanel);
    okButton_ = new QPushButton("OK", this);
    cancelButton_ = new QPushButton("Cancel", this);
    helpButton_ = new QPushButton("&Help", this);
    for (QPushButton* b : {okButton_, cancelButton_, helpButton_})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(helpButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(editor_, 1);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    resize(560, 420);

    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        if (EditorHooks().ShowHelp)
            EditorHooks().ShowHelp(HelpContext(), this);
    });
}

void TControlsForm::SetLines(const QStringList& lines)
{
    editor_->setPlainText(lines.join('\n'));
    // Modified() reads this flag, so it has to be clear once the project's text is in.
    editor_->document()->setModified(false);
}

QStringList TControlsForm::Lines() const
{
    const QString text = editor_->toPlainText();
    // Splitting an empty text would give a list holding one empty line, not an empty list.
    if (text.isEmpty())
        return {};
    // Blank lines are kept: "a\n\nb" gives three entries, and a final newline gives an empty last
    // one.
    QStringList lines = text.split('\n');
    for (QString& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

bool TControlsForm::Modified() const
{
    return editor_->document()->isModified();
}
