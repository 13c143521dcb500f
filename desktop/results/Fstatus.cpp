/*
 * Shows the engine's report file as a list without copying its text. Loading maps the file and
 * records the offset of each line; the view then asks the model for rows, and only those are cut
 * from the mapping and decoded. The window's searching, printing and copying of text go through
 * the same line access. The offsets and the mapping belong together and are replaced as one inside
 * a model reset.
 */
#include "Fstatus.h"

#include "Uglobals.h"
#include "Uinifile.h"
#include "Uutils.h"
#include "Xprinter.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QListView>
#include <QVBoxLayout>

#include <cstring>

namespace {

const char* const StatusCaption = "Status Report";
// The window created last; its destructor or an accepted close clears it.
TStatusForm* instance = nullptr;

}  // namespace

// ------------------------------------------------------------------------
// The lines

TReportLines::TReportLines(QObject* parent) : QAbstractListModel(parent) {}

TReportLines::~TReportLines() = default;

void TReportLines::Clear()
{
    beginResetModel();
    starts_.clear();
    starts_.shrink_to_fit();
    // The mapping belongs to the QFile, so it is released before the file object goes. The offsets
    // are dropped with it, since they mean nothing without the bytes.
    if (file_ && data_) file_->unmap(const_cast<uchar*>(data_));
    file_.reset();
    data_ = nullptr;
    size_ = 0;
    fileName_.clear();
    endResetModel();
}

// An empty file counts as loaded, with no lines. The name is kept even on failure, as Clear has
// run before it is set.
bool TReportLines::Load(const QString& fileName)
{
    Clear();
    beginResetModel();
    fileName_ = fileName;
    auto file = std::make_unique<QFile>(fileName);
    bool ok = file->open(QIODevice::ReadOnly);
    if (ok) {
        size_ = file->size();
        // A mapping of zero bytes cannot be made, so an empty file skips it.
        if (size_ > 0) {
            data_ = file->map(0, size_);
            ok = data_ != nullptr;
        }
    }
    if (ok && size_ > 0) {
        // Where every line starts; a last line without its line end counts.
        const char* p = reinterpret_cast<const char*>(data_);
        const char* end = p + size_;
        // A guess of 40 bytes a line saves regrowing the index: 4000 bytes reserve 101 entries.
        // More lines than that still fit, as the vector grows.
        starts_.reserve(static_cast<std::size_t>(size_ / 40 + 1));
        const char* line = p;
        while (line < end) {
            // "ab\ncd" gives the offsets 0 and 3; "ab\n" gives only 0, because the loop ends when
            // a line would start at the end of the file.
            starts_.push_back(line - p);
            const void* nl = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
            if (!nl) break;
            line = static_cast<const char*>(nl) + 1;
        }
        // Keeping the file object keeps the mapping alive; without this the pointer would dangle
        // once Load returns.
        file_ = std::move(file);
    } else {
        data_ = nullptr;
        size_ = 0;
    }
    endResetModel();
    return ok;
}

// A line runs to the start of the next one, or to the end of the file for the last, less its line
// end: "ab\r\n" gives two bytes. The view points into the mapping and is valid only until the next
// Clear or Load.
QByteArrayView TReportLines::Bytes(int row) const
{
    if (row < 0 || row >= LineCount()) return {};
    const std::int64_t start = starts_[row];
    std::int64_t stop = row + 1 < LineCount() ? starts_[row + 1] : size_;
    const char* p = reinterpret_cast<const char*>(data_);
    while (stop > start && (p[stop - 1] == '\n' || p[stop - 1] == '\r')) --stop;
    return QByteArrayView(p + start, stop - start);
}

QString TReportLines::Line(int row) const
{
    QString text = DecodeText(Bytes(row), ProjectNet.Options.FileEncoding);
    // The report's page breaks are form feeds.
    text.remove(QChar('\f'));
    return text;
}

// Scans from the top and decodes only lines that pass two cheap tests. An empty text matches the
// first line, if there is one.
int TReportLines::FindPrefix(const QString& text) const
{
    if (text.isEmpty()) return LineCount() > 0 ? 0 : -1;
    for (int row = 0, n = LineCount(); row < n; ++row) {
        const QByteArrayView bytes = Bytes(row);
        // Fewer bytes than characters cannot match. As the text is not empty here, this also makes
        // sure that bytes[0] exists.
        if (bytes.size() < text.size()) continue;
        // Cheap test on the first byte before decoding the line.
        const QChar first = text[0];
        // Only an ASCII character can be compared with a raw byte; others depend on the file's
        // encoding and go straight to the decoded comparison.
        if (first.unicode() < 128) {
            const char c = bytes[0];
            if (QChar(c).toLower() != first.toLower()) continue;
        }
        if (Line(row).startsWith(text, Qt::CaseInsensitive)) return row;
    }
    return -1;
}

int TReportLines::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : LineCount();
}

QVariant TReportLines::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Line(index.row());
}

// ------------------------------------------------------------------------
// The window

TStatusForm::TStatusForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("StatusForm");
    setWindowTitle(StatusCaption);
    lines_ = new TReportLines(this);
    list_ = new QListView(this);
    list_->setObjectName("ReportList");
    list_->setModel(lines_);
    // Lets the view measure one row instead of all, which would decode the whole report.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamily("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(10);
    font.setBold(Preferences.BoldFonts);
    list_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    resize(560, 400);
    instance = this;
}

TStatusForm::~TStatusForm()
{
    // A newer window may have taken the place already; closing the older one must not clear it.
    if (instance == this) instance = nullptr;
}

TStatusForm* TStatusForm::Instance() { return instance; }

void TStatusForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && instance == this) instance = nullptr;
}

void TStatusForm::RefreshStatusReport(const QString& fileName)
{
    lines_->Load(fileName);
    if (lines_->LineCount() > 0) list_->setCurrentIndex(lines_->index(0));
}

bool TStatusForm::FindLine(const QString& text)
{
    const int row = lines_->FindPrefix(text);
    // Without a match the selection stays where it was.
    if (row < 0) return false;
    const QModelIndex index = lines_->index(row);
    list_->setCurrentIndex(index);
    list_->scrollTo(index, QAbstractItemView::PositionAtTop);
    return true;
}

int TStatusForm::SelectedLine() const
{
    const QModelIndex index = list_->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TStatusForm::Print(TPrintControl& printer, int destination)
{
    const QFont font = list_->font();
    printer.SetDestination(destination);
    printer.SetJobTitle(windowTitle());
    printer.BeginJob();
    // The list's own font is handed over, so the columns of the report line up on paper as on the
    // screen.
    printer.SetFont(font.family(), font.pointSize(), font.bold() ? fsBold : 0);
    const int count = lines_->LineCount();
    for (int i = 0; i < count; ++i)
        printer.PrintLine(lines_->Line(i));
    printer.EndJob();
}

QString TStatusForm::AllText() const
{
    QString text;
    const int count = lines_->LineCount();
    for (int i = 0; i < count; ++i) {
        text += lines_->Line(i);
        text += '\n';
    }
    return text;
}

void TStatusForm::CopyTo(const TCopyChoice& choice)
{
    // The text is passed as a function, so the whole report is not decoded here before it is asked
    // for.
    CopyFileBytes(choice, lines_->FileName(), [this] { return AllText(); });
}
