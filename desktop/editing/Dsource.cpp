/*
 * Lets the user edit the water-quality source of one node in a modal dialog. EditSource copies
 * three neighbouring property slots of the node into a TSourceForm, runs it through Dialogs() and,
 * once accepted, copies the boxes back. The quality box is a TNumEdit, which sends typed keys and
 * edited text through FilterChar. SetData has to run before the dialog opens, because Modified
 * compares against the state recorded there.
 */
#include "Dsource.h"

#include "PropEdit.h"
#include "Ueditors.h"
#include "Udialogs.h"
#include "Uglobals.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

bool EditSource(int nodeCategory, int index)
{
    if (!IsNodeCategory(nodeCategory) || index < 0 || index >= ProjectNet.Count(nodeCategory))
        return false;
    TNode* node = ProjectNet.NodeAt(nodeCategory, index);
    // Quality, pattern and type word sit in the slots first, first + 1 and first + 2; reading and
    // writing back must keep that order.
    const int first = SourceQualSlot(nodeCategory);
    TSourceForm form(ProjectNet.IdAt(nodeCategory, index), QApplication::activeWindow());
    form.SetData(node->PropValues[first], node->PropValues[first + 1], node->PropValues[first + 2]);
    if (Dialogs().Exec(&form, "source") != 1)
        return false;
    // After OK the slots are written even when nothing changed; Modified() decides only whether
    // the hooks and the notification run.
    node->PropValues[first] = form.Quality();
    node->PropValues[first + 1] = form.Pattern();
    node->PropValues[first + 2] = form.TypeWord();
    if (form.Modified()) {
        if (EditorHooks().ShowProperties)
            EditorHooks().ShowProperties(nodeCategory, index);
        if (EditorHooks().RepaintNode)
            EditorHooks().RepaintNode(nodeCategory, index);
        NotifyDataChanged();
    }
    return true;
}

// ------------------------------------------------------------------------
// TNumEdit

TNumEdit::TNumEdit(unsigned char charFilter, QWidget* parent)
    : QLineEdit(parent), charFilter_(charFilter)
{
    // Pasted or dropped text passes the filter too.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString kept = Filtered(text);
        if (kept != text) {
            // setText does not emit textEdited, so this correction cannot call the handler again.
            // It does move the cursor, which is therefore put at the end explicitly.
            setText(kept);
            setCursorPosition(static_cast<int>(kept.size()));
        }
    });
}

// Rebuilds the text as if typed from an empty box: each character is judged against what was kept
// so far, with the cursor at its end, and a refused one is dropped.
QString TNumEdit::Filtered(const QString& text) const
{
    QString kept;
    for (QChar c : text)
        if (FilterChar(charFilter_, kept, static_cast<int>(kept.size()), 0,
                       static_cast<int>(kept.size()), c) == TFilterResult::Accept)
            kept += c;
    return kept;
}

void TNumEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Only a single printable character is tested here; Backspace, arrows and Ctrl shortcuts go
    // straight to QLineEdit.
    if (typed.size() == 1 && typed[0].isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
        const int selLength = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
        const TFilterResult result = FilterChar(charFilter_, text(), selStart, selLength,
                                                cursorPosition(), typed[0]);
        if (result != TFilterResult::Accept) {
            // Accepting the event consumes the refused key, so it does not travel on to the
            // dialog.
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// ------------------------------------------------------------------------
// TSourceForm

TSourceForm::TSourceForm(const QString& nodeId, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Source Editor for Node " + nodeId);
    setObjectName("SourceForm");
    qualityEdit_ = new TNumEdit(esPosNumber, this);
    patternEdit_ = new QLineEdit(this);
    typeBox_ = new QComboBox(this);
    typeBox_->addItems(SourceTypeChoices);
    okButton_ = new QPushButton("OK", this);
    cancelButton_ = new QPushButton("Cancel", this);
    helpButton_ = new QPushButton("&Help", this);
    // Without auto-default buttons, Enter in a text box does not press one of them.
    for (QPushButton* b : {okButton_, cancelButton_, helpButton_})
        b->setAutoDefault(false);

    auto* fields = new QFormLayout();
    fields->addRow("Source Quality", qualityEdit_);
    fields->addRow("Time Pattern", patternEdit_);
    fields->addRow("Source Type", typeBox_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(helpButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(340, 170);

    // textEdited reports user edits and not setText, so filling the boxes in SetData does not
    // count as a change.
    connect(qualityEdit_, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    connect(patternEdit_, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        if (EditorHooks().ShowHelp)
            EditorHooks().ShowHelp(HELP_CONTEXT, this);
    });
}

void TSourceForm::SetData(const QString& quality, const QString& pattern, const QString& typeWord)
{
    qualityEdit_->setText(quality);
    patternEdit_->setText(pattern);
    openingType_ = SourceTypeIndex(typeWord);
    typeBox_->setCurrentIndex(openingType_);
    edited_ = false;
}

QString TSourceForm::Quality() const
{
    return qualityEdit_->text();
}

QString TSourceForm::Pattern() const
{
    return patternEdit_->text();
}

QString TSourceForm::TypeWord() const
{
    // With no choice in the box the index is -1 and the first type word is returned.
    return SourceTypeWords.value(typeBox_->currentIndex(), SourceTypeWords[0]);
}

bool TSourceForm::Modified() const
{
    return edited_ || typeBox_->currentIndex() != openingType_;
}
