/*
 * Builds and runs the project summary dialog, which edits the title, notes and print header choice
 * beside read-only network statistics. ShowProjectSummary takes a snapshot of the global project
 * and page layout, loads it into the form, and after OK reads the form back and writes only the
 * differences to those globals. The form itself never touches the project, so cancelling needs no
 * undo.
 */
#include "Fsummary.h"

#include "Udialogs.h"
#include "Uglobals.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The statistics captions, padded so that the values line up.
struct TCountLine {
    const char* Caption;
    int Category;
};
const TCountLine CountLines[] = {
    {" Number of Junctions     ", ocJunction}, {" Number of Reservoirs    ", ocReservoir},
    {" Number of Tanks         ", ocTank},     {" Number of Pipes         ", ocPipe},
    {" Number of Pumps         ", ocPump},     {" Number of Valves        ", ocValve},
};
// Captions here have the same 25-character width as those in CountLines, so both groups of values
// start in one column of the fixed-pitch font.
struct TOptionLine {
    const char* Caption;
    int Slot;
};
const TOptionLine OptionLines[] = {
    {" Flow Units              ", opt::FlowUnits},
    {" Headloss Formula        ", opt::Headloss},
    {" Quality Parameter       ", opt::QualParam},
};

// Splitting an empty string would yield one empty line, so empty text is mapped to an empty list.
// Blank lines inside the text survive: "a\n\nb" gives three entries.
QStringList NotesOf(const QString& text) {
    if (text.isEmpty()) return {};
    return text.split('\n');
}

}  // namespace

QStringList SummaryStatistics(const TNetwork& network) {
    QStringList lines;
    for (const TCountLine& line : CountLines)
        lines << QString(line.Caption) + QString::number(network.Count(line.Category));
    for (const TOptionLine& line : OptionLines)
        lines << QString(line.Caption) + network.Options.PropValues.value(line.Slot);
    return lines;
}

TSummaryValues CurrentSummaryValues() {
    TSummaryValues v;
    v.Title = ProjectNet.Options.Title;
    v.Notes = ProjectNet.Options.Notes;
    v.TitleAsHeader = PageLayout.TitleAsHeader;
    v.Statistics = SummaryStatistics(ProjectNet);
    return v;
}

TSummaryForm::TSummaryForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Project Summary");
    title_ = new QLineEdit(this);
    notes_ = new QPlainTextEdit(this);
    notes_->setTabChangesFocus(true);
    header_ = new QCheckBox("Use as header for printing", this);
    statistics_ = new QPlainTextEdit(this);
    statistics_->setReadOnly(true);
    statistics_->setLineWrapMode(QPlainTextEdit::NoWrap);
    statistics_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    statistics_->setFocusPolicy(Qt::NoFocus);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QDialogButtonBox::Ok);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    cancel_->hide();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Title", this));
    layout->addWidget(title_);
    layout->addWidget(header_);
    layout->addWidget(new QLabel("Notes", this));
    layout->addWidget(notes_, 1);
    layout->addWidget(statistics_);
    layout->addWidget(buttons);

    // Only title and notes edits reveal Cancel; ticking the header box does not.
    connect(title_, &QLineEdit::textEdited, this, &TSummaryForm::TextEdited);
    connect(notes_, &QPlainTextEdit::textChanged, this, &TSummaryForm::TextEdited);

    SetValues(CurrentSummaryValues());
    // Room for the statistics without scrolling.
    const QFontMetrics fm(statistics_->font());
    // Nine lines: six object counts plus three options. A new row in either table needs this
    // number raised.
    statistics_->setFixedHeight(fm.lineSpacing() * 9 + 2 * statistics_->frameWidth() + 12);
    resize(std::max(520, fm.horizontalAdvance(QString(40, 'M')) + 40), 500);
}

// Loading_ must be set around the fills because setPlainText emits textChanged, which would
// otherwise count as a user edit. Afterwards the form is back in its unedited state, with Cancel
// hidden.
void TSummaryForm::SetValues(const TSummaryValues& values) {
    loading_ = true;
    title_->setText(values.Title);
    title_->setCursorPosition(0);
    notes_->setPlainText(values.Notes.join('\n'));
    header_->setChecked(values.TitleAsHeader);
    statistics_->setPlainText(values.Statistics.join('\n'));
    loading_ = false;
    edited_ = false;
    cancel_->hide();
}

TSummaryValues TSummaryForm::Values() const {
    TSummaryValues v;
    v.Title = title_->text();
    v.Notes = NotesOf(notes_->toPlainText());
    v.TitleAsHeader = header_->isChecked();
    v.Statistics = statistics_->toPlainText().split('\n');
    return v;
}

void TSummaryForm::TextEdited() {
    if (loading_ || edited_) return;
    edited_ = true;
    cancel_->show();
}

// Returns true only when the title or notes changed; a change to the header settings alone sets
// ProjectModified but still returns false.
bool ShowProjectSummary(QWidget* parent) {
    TSummaryForm form(parent);
    const TSummaryValues before = CurrentSummaryValues();
    form.SetValues(before);
    if (Dialogs().Exec(&form, "summary") != QDialog::Accepted) return false;
    const TSummaryValues after = form.Values();

    bool changed = false;
    // The edit flag matters because text may not survive the widgets unaltered: notes holding one
    // empty line join to "" and come back as an empty list, which would look like a change.
    if (form.Edited() && (after.Title != before.Title || after.Notes != before.Notes)) {
        ProjectNet.Options.Title = after.Title;
        ProjectNet.Options.Notes = after.Notes;
        ProjectModified = true;
        changed = true;
    }
    // The header choice and the header text are kept in the project file.
    if (PageLayout.TitleAsHeader != after.TitleAsHeader) {
        PageLayout.TitleAsHeader = after.TitleAsHeader;
        ProjectModified = true;
    }
    // Runs after the title is stored, so a new title reaches the print header even if the box was
    // already ticked. Unticking leaves the old header text in place.
    if (after.TitleAsHeader && PageLayout.HeaderText != ProjectNet.Options.Title) {
        PageLayout.HeaderText = ProjectNet.Options.Title;
        ProjectModified = true;
    }
    return changed;
}
