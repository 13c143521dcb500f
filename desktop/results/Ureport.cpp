/*
 * Writes the full report of a run as paged plain text: a title page, the link-node table, an
 * energy table when the results hold pumps, then a node and a link table for each period.
 * FullReportCommand asks for consent and a file name, WriteFullReportFile saves through a
 * QSaveFile, and TReportWriter builds the text. The table methods share one byte buffer, a line
 * count, a page number and a failure flag, so they must run in page order. Period values come a
 * column at a time from the attached results file and are indexed by ResultSlot, so results must
 * stay open until the writer is done.
 */
#include "Ureport.h"

#include "Udialogs.h"
#include "Uglobals.h"
#include "Uimport.h"
#include "Uoutput.h"

#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char* const SizeQuestionText = "This full report will use over %1 Mbytes of disk space. Do you wish to proceed?";
const char* const ReportFileTitle = "Save Full Report As";
const char* const ReportFileFilter = "Report files (*.RPT)|*.RPT|All files|*.*";
const char* const WritingText = "Writing full report...";
const char* const CannotWriteText = "Could not write full report to file ";
const char* const ContinuedText = " (continued)";

const char* const Banner[] = {
    "**********************************************************************",
    "*                             A Q U O R A                            *",
    "*                     Hydraulic and Water Quality                    *",
    "*                     Analysis for Pipe Networks                     *",
    "*                           Version 2.0                              *",
    "**********************************************************************",
};
const char* const Dashes = "----------------------------------------------------------------------";

// Rows of the node and link tables: the model's variables they show.
constexpr int NODE_TABLE_VARIABLES[4] = {4, 5, 6, 7};     // demand, head, pressure, quality
constexpr int LINK_TABLE_VARIABLES[3] = {6, 7, 8};        // flow, velocity, unit headloss
constexpr int LINK_STATUS_VARIABLE = 12;
// Link variables of the link-node table.
constexpr int LENGTH_VARIABLE = 1, DIAMETER_VARIABLE = 2;

// Flow units codes below this one are US units (energy per million gallons).
constexpr int FIRST_SI_FLOW_CODE = 5;

// The buffer goes to the device once it reaches this size, tested after each finished line, so it
// can exceed it by part of a line.
constexpr qsizetype FLUSH_BYTES = 256 * 1024;

// ------------------------------------------------------------------------
// Texts of the rows, as bytes.

// Appends the text of a QString as UTF-8, padded with blanks to `width`
// characters (left-justified, or right-justified when `right`).
void AppendPadded(QByteArray& out, const QString& text, int width, bool right = false)
{
    // Width counts the QString's UTF-16 units, not the UTF-8 bytes, which may be more. "J1" in a
    // width of 15 gets 13 blanks; a text longer than the width gets none and is not cut, so later
    // columns move right.
    const int pad = std::max(0, width - static_cast<int>(text.size()));
    if (right) out.append(pad, ' ');
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    // Plain ASCII is copied unit by unit, which spares a temporary byte array for each cell of a
    // large report.
    if (ascii) {
        for (QChar c : text) out.append(static_cast<char>(c.unicode()));
    } else {
        out.append(text.toUtf8());
    }
    if (!right) out.append(pad, ' ');
}

// The length is passed because ValueText writes no terminating zero. Text wider than the column is
// written whole.
void AppendRight(QByteArray& out, const char* text, int length, int width)
{
    if (length < width) out.append(width - length, ' ');
    out.append(text, length);
}

QString Padded(const QString& text, int width, bool right = false)
{
    return right ? text.rightJustified(width) : text.leftJustified(width);
}

// The value text of ResultValueText without its strings: seven significant
// digits of the float, then `decimals` decimals, both rounded half up.
// Where a tie (or a value beyond seven digits before the point) would need
// the exact binary expansion, it takes ResultValueText's own text. Returns
// the length written to `out` (at least 40 bytes).
int ValueText(float value, int decimals, char* out)
{
    // NO_VALUE, infinities and NaN share one text and leave here, since the digit work below needs
    // a finite number.
    if (value == NO_VALUE || !std::isfinite(value)) {
        std::memcpy(out, "#N/A", 4);
        return 4;
    }
    // The upper limit also bounds the digits gathered in `kept`.
    decimals = std::clamp(decimals, 0, 6);
    auto exact = [&] {
        const QByteArray text = ResultValueText(value, decimals).toLatin1();
        std::memcpy(out, text.constData(), static_cast<std::size_t>(text.size()));
        return static_cast<int>(text.size());
    };
    // 17 significant digits: d.dddddddddddddddde[+-]xx
    char sci[40];
    // A float converts to double exactly. Without the sign and with 16 decimals the layout is
    // fixed: first digit at 0, point at 1, the other 16 digits at 2 to 17, 'e' at 18 and the
    // exponent's sign at 19.
    const auto done = std::to_chars(sci, sci + sizeof sci, std::fabs(static_cast<double>(value)),
                                    std::chars_format::scientific, 16);
    if (done.ec != std::errc()) return exact();
    char digits[17];
    digits[0] = sci[0];
    std::memcpy(digits + 1, sci + 2, 16);
    int exponent = 0;
    // from_chars accepts a minus sign but no plus sign, so a '+' is stepped over.
    std::from_chars(sci + 19 + (sci[19] == '+' ? 1 : 0), done.ptr, exponent);
    // Round to seven digits; a tie falls back to the exact text.
    if (digits[7] == '5' && std::all_of(digits + 8, digits + 17, [](char c) { return c == '0'; }))
        return exact();
    int m = 0;
    for (int i = 0; i < 7; ++i) m = 10 * m + (digits[i] - '0');
    // A carry out of seven nines gives eight digits, so the number is scaled back and its exponent
    // raised. The float nearest 0.01 is 9.99999977e-3: 9999999 followed by a 7 becomes 1000000
    // with exponent -2.
    if (digits[7] >= '5' && ++m == 10000000) {
        m = 1000000;
        ++exponent;
    }
    if (m == 0) exponent = 0;
    // Seven digits or more before the point: scientific form.
    if (exponent >= 7) return exact();
    char seven[7];
    for (int i = 6; i >= 0; --i, m /= 10) seven[i] = static_cast<char>('0' + m % 10);
    // The digit of place value 10^(exponent - i) is seven[i].
    auto digitAt = [&](int place) {
        // For 12.34567 the exponent is 1, so the units digit (place 0) is seven[1]. Places outside
        // the seven digits read as '0', which supplies the leading zeros of 0.05 and the trailing
        // zeros of 2.5.
        const int i = exponent - place;
        return i >= 0 && i < 7 ? seven[i] : '0';
    };
    // Kept digits: places max(exponent, 0) .. -decimals.
    const int top = std::max(exponent, 0);
    // The exponent is at most 6 and decimals at most 6, so 13 digits are kept at most, and 14
    // after a carry.
    char kept[16];
    int n = 0;
    for (int place = top; place >= -decimals; --place) kept[n++] = digitAt(place);
    // The first dropped digit, place -decimals - 1, and those after it.
    const int first = exponent - (-decimals - 1);  // its index in seven
    bool up = false;
    // 2.346 with 2 decimals has exponent 0, so first is 3 and seven[3] is '6', which rounds up to
    // 2.35. A negative index means the dropped digit is a leading zero (0.0001 with 2 decimals); 7
    // or more means all seven digits were kept. Neither rounds.
    if (first >= 0 && first < 7) {
        if (seven[first] == '5' && std::all_of(seven + first + 1, seven + 7, [](char c) { return c == '0'; }))
            return exact();
        up = seven[first] >= '5';
    }
    int length = 0;
    // The carry runs leftwards through nines. 9.996 with 2 decimals keeps 999, which turns to 000
    // and gains a leading 1; n is then 4, so two digits fall before the point and the text is
    // 10.00.
    if (up) {
        int i = n - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i >= 0) {
            ++kept[i];
        } else {
            std::memmove(kept + 1, kept, static_cast<std::size_t>(n));
            kept[0] = '1';
            ++n;
        }
    }
    // The sign is decided after rounding, so -0.001 with 2 decimals shows as 0.00 and not as
    // -0.00.
    const bool zero = std::all_of(kept, kept + n, [](char c) { return c == '0'; });
    if (value < 0 && !zero) out[length++] = '-';
    const int integerDigits = n - decimals;
    std::memcpy(out + length, kept, static_cast<std::size_t>(integerDigits));
    length += integerDigits;
    if (decimals > 0) {
        out[length++] = '.';
        std::memcpy(out + length, kept + integerDigits, static_cast<std::size_t>(decimals));
        length += decimals;
    }
    return length;
}

// ------------------------------------------------------------------------
// The paged writer.

class TReportWriter {
public:
    // The device and the job are held by reference and must outlive the writer. The counters are
    // set up for one Write call.
    TReportWriter(QIODevice& device, const TFullReportJob& job) : device_(device), job_(job)
    {
        // The extra room lets the line that crosses FLUSH_BYTES normally fit without a
        // reallocation.
        buffer_.reserve(FLUSH_BYTES + 4096);
        title_ = ProjectNet.Options.Title;
    }

    // False when a device write or a column read failed; the device may by then hold part of the
    // report, which the caller must discard.
    bool Write();

private:
    // One line of text after the two blanks.
    void Line(const QString& text)
    {
        BeginLine();
        AppendPadded(buffer_, text, 0);
        EndLine();
    }
    void Line(const char* text)
    {
        BeginLine();
        buffer_.append(text);
        EndLine();
    }
    // A line built in place: BeginLine, append, EndLine.
    void BeginLine()
    {
        // The page breaks before a line that no longer fits, not after the last one that did, so a
        // report ending on a full page opens no empty page. Within rows the table's header is
        // repeated on the new page.
        if (lines_ >= REPORT_PAGE_LINES) {
            NewPage();
            if (inRows_) Header(true);
        }
        buffer_.append("  ");
    }
    void EndLine()
    {
        buffer_.append('\n');
        ++lines_;
        if (buffer_.size() >= FLUSH_BYTES) Flush();
    }
    void NewPage()
    {
        // The text goes straight to the buffer: Line would find the page still full and call
        // NewPage again without end. The three newlines written here are the 3 that lines_
        // restarts from.
        ++page_;
        buffer_.append("\n\f\n");
        buffer_.append(QString::asprintf("  Page %-4d ", page_).toLatin1());
        AppendPadded(buffer_, title_, 60, true);
        buffer_.append('\n');
        lines_ = 3;
    }
    void Flush()
    {
        // After a failed or short write ok_ stays false and nothing more is sent; the period
        // tables return ok_, which ends the report.
        if (!ok_ || buffer_.isEmpty()) return;
        if (device_.write(buffer_) != buffer_.size()) ok_ = false;
        buffer_.resize(0);  // keeps its capacity
    }

    // Tables: the header lines (the first is the title), then rows.
    void BeginTable(QStringList header, bool checkRoom)
    {
        header_ = std::move(header);
        // With checkRoom a table that would begin too near the foot of the page starts on a new
        // one. The header is written before inRows_ is set, so a page break inside it is not taken
        // for a continued table.
        if (checkRoom && lines_ + REPORT_HEADER_ROOM > REPORT_PAGE_LINES) NewPage();
        Header(false);
        inRows_ = true;
    }
    void Header(bool continued)
    {
        // Header writes through Line, and so through BeginLine, which would call Header again on a
        // full page while inRows_ is set. The flag is therefore put aside and restored afterwards.
        const bool rows = inRows_;
        inRows_ = false;  // a header never repeats itself
        for (int i = 0; i < header_.size(); ++i) Line(i == 0 && continued ? header_[i] + ContinuedText : header_[i]);
        inRows_ = rows;
    }
    void EndTable()
    {
        // Cleared before the blank line, which may itself fall on a new page and must not bring
        // the header with it.
        inRows_ = false;
        Line("");
    }
    void RowDone()
    {
        // Counts the rows that FullReportRows counts; the energy table's rows are in neither. With
        // 250 rows in all step_ is 2, and row 100 reports 40 percent.
        ++rows_;
        if (job_.Progress && total_ > 0 && (rows_ % step_ == 0 || rows_ == total_))
            job_.Progress(static_cast<int>(std::min<std::int64_t>(100, rows_ * 100 / total_)));
    }

    void TitlePage();
    void LinkNodeTable();
    void EnergyTable();
    bool NodeTable(int period);
    bool LinkTable(int period);
    QString PeriodTitle(const char* title, int period) const
    {
        QString text = title;
        if (Output.PeriodCount > 1) text += " at " + PeriodLabel(period);
        return text + ":";
    }

    QIODevice& device_;
    const TFullReportJob& job_;
    QByteArray buffer_;
    QString title_;
    int page_ = 1;
    int lines_ = 0;
    bool ok_ = true;
    QStringList header_;
    bool inRows_ = false;
    std::int64_t rows_ = 0, total_ = 0, step_ = 1;
    // One column for each shown variable, indexed by ResultSlot. The node and link tables reuse
    // them in turn, so their storage is kept from period to period.
    std::array<std::vector<float>, 4> columns_;
};

bool TReportWriter::Write()
{
    total_ = FullReportRows(Output.NodeCount, Output.LinkCount, Output.PeriodCount);
    // Progress once every hundredth of the rows, and at every row of a
    // report of fewer than 100.
    step_ = std::max<std::int64_t>(1, total_ / 100);
    TitlePage();
    LinkNodeTable();
    if (Output.PumpCount > 0) EnergyTable();
    for (int p = 0; p < Output.PeriodCount && ok_; ++p) {
        // Called before each period table, the points where the caller may let the user interface
        // catch up during a long report.
        if (job_.BeforeTable) job_.BeforeTable();
        if (!NodeTable(p)) return false;
        if (job_.BeforeTable) job_.BeforeTable();
        if (!LinkTable(p)) return false;
    }
    // Sends the remainder below FLUSH_BYTES. It must come before ok_ is tested, since this last
    // write can fail too.
    Flush();
    // Objects without a slot get no row, so the row count may stop short of total_; this brings
    // the progress to its end regardless.
    if (ok_ && job_.Progress) job_.Progress(100);
    return ok_;
}

void TReportWriter::TitlePage()
{
    page_ = 1;
    lines_ = 2;
    buffer_.append("  Page 1                                          ");
    AppendPadded(buffer_, job_.DateText, 22, true);
    buffer_.append('\n');
    for (const char* line : Banner) Line(line);
    Line("");
    Line("Input File: " + job_.InputFileName);
    Line("");
    Line(ProjectNet.Options.Title);
    for (const QString& note : ProjectNet.Options.Notes) Line(note);
    Line("");
}

void TReportWriter::LinkNodeTable()
{
    // The widths 15, 15, 15, 10 and 10 are those of the row cells below; change both together.
    auto heading = [](const QString& a, const QString& b, const QString& c, const QString& d, const QString& e) {
        return Padded(a, 15) + Padded(b, 15) + Padded(c, 15) + Padded(d, 10, true) + Padded(e, 10, true);
    };
    BeginTable({"Link - Node Table:", Dashes, heading("Link", "Start", "End", "Length", "Diameter"),
                heading("ID", "Node", "Node", LinkVarUnits[LENGTH_VARIABLE].UnitsText,
                        LinkVarUnits[DIAMETER_VARIABLE].UnitsText),
                Dashes},
               false);
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            const TLink* link = ProjectNet.LinkAt(c, i);
            // A link without a slot has no values in the results file and is left out here as in
            // the link results tables.
            if (link->ResultSlot < 0) continue;
            BeginLine();
            AppendPadded(buffer_, ProjectNet.IdAt(c, i), 15);
            // A missing end node leaves its column blank.
            AppendPadded(buffer_, link->FromNode ? link->FromNode->ID : QString(), 15);
            AppendPadded(buffer_, link->ToNode ? link->ToNode->ID : QString(), 15);
            AppendPadded(buffer_, LinkResultText(LENGTH_VARIABLE, 0, c, i), 10, true);
            AppendPadded(buffer_, LinkResultText(DIAMETER_VARIABLE, 0, c, i), 10, true);
            if (c == ocPump) buffer_.append(" Pump");
            if (c == ocValve) buffer_.append(" Valve");
            EndLine();
            RowDone();
        }
    EndTable();
}

void TReportWriter::EnergyTable()
{
    const char* volume = Output.FlowUnitsCode < FIRST_SI_FLOW_CODE ? "/Mgal" : "/m3";
    BeginTable({"Energy Usage:", Dashes,
                "                  Usage   Avg.     Kw-hr      Avg.      Peak      Cost",
                QString::asprintf("Pump             Factor Effic.     %s        Kw        Kw      /day", volume),
                Dashes},
               true);
    double cost = 0.0;
    for (int i = 0, n = ProjectNet.Count(ocPump); i < n; ++i) {
        const TLink* pump = ProjectNet.LinkAt(ocPump, i);
        if (pump->ResultSlot < 0) continue;
        std::array<float, 6> v{};
        float following = 0.0f;
        ReadPumpEnergy(pump->ResultSlot, v, following);
        BeginLine();
        AppendPadded(buffer_, ProjectNet.IdAt(ocPump, i), 15);
        buffer_.append(QString::asprintf("  %6.2f %6.2f %9.2f %9.2f %9.2f %9.2f", v[0], v[1], v[2], v[3],
                                         v[4], v[5])
                           .toLatin1());
        EndLine();
        // The total adds the unrounded costs, so it can differ from the sum of the printed ones:
        // two pumps at 1.004 print 1.00 each but total 2.01.
        cost += v[5];
    }
    // The charge is the float after the last record in the file, whichever
    // pump of the project holds a slot.
    const double charge = ReadDemandCharge();
    // The rows end here, so a page break among the totals does not repeat the pump header.
    inRows_ = false;
    Line(Dashes);
    Line(QString::asprintf("%45s Demand Charge: %9.2f", "", charge));
    Line(QString::asprintf("%45s Total Cost:    %9.2f", "", cost + charge));
    EndTable();
}

bool TReportWriter::NodeTable(int period)
{
    auto heading = [](const QString& a, const QString& b, const QString& c, const QString& d, const QString& e) {
        return Padded(a, 15) + " " + Padded(b, 10, true) + Padded(c, 10, true) + Padded(d, 10, true) +
               Padded(e, 10, true);
    };
    const auto& u = NodeVarUnits;
    BeginTable({PeriodTitle("Node Results", period), Dashes, heading("Node", "Demand", "Head", "Pressure", "Quality"),
                heading("ID", u[4].UnitsText, u[5].UnitsText, u[6].UnitsText, u[7].UnitsText), Dashes},
               true);
    int decimals[4];
    for (int k = 0; k < 4; ++k) {
        columns_[k].resize(static_cast<std::size_t>(Output.NodeCount));
        // The column holds the values of all nodes in slot order, so the variable number looked up
        // for junctions serves the reservoir and tank rows too.
        const int r = NodeResultsVariable(NODE_TABLE_VARIABLES[k], ocJunction);
        // A failed read ends the whole report, not just this table. With no nodes there is nothing
        // to read and the table keeps only its header.
        if (Output.NodeCount > 0 && !ReadNodeColumn(r, period, columns_[k].data())) return false;
        decimals[k] = u[NODE_TABLE_VARIABLES[k]].Decimals;
    }
    char text[64];
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            const TNode* node = ProjectNet.NodeAt(c, i);
            const int z = node->ResultSlot;
            // The slot indexes the columns directly, so it must lie within the NodeCount values
            // read.
            if (z < 0 || z >= Output.NodeCount) continue;
            BeginLine();
            AppendPadded(buffer_, node->ID, 15);
            buffer_.append(' ');
            // ValueText fills `text` while the arguments are evaluated, so AppendRight finds the
            // finished number there along with its length.
            for (int k = 0; k < 4; ++k)
                AppendRight(buffer_, text, ValueText(columns_[k][static_cast<std::size_t>(z)], decimals[k], text), 10);
            if (c == ocReservoir) buffer_.append(" Reservoir");
            if (c == ocTank) buffer_.append(" Tank");
            EndLine();
            RowDone();
        }
    EndTable();
    return ok_;
}

bool TReportWriter::LinkTable(int period)
{
    const auto& u = LinkVarUnits;
    BeginTable({PeriodTitle("Link Results", period), Dashes,
                Padded("Link", 15) + " " + Padded("Flow", 10, true) + Padded("Velocity", 10, true) +
                    Padded("Unit Headloss", 10, true) + Padded("Status", 10, true),
                Padded("ID", 15) + " " + Padded(u[6].UnitsText, 10, true) + Padded(u[7].UnitsText, 10, true) +
                    Padded(u[8].UnitsText, 10, true),
                Dashes},
               true);
    int decimals[3];
    const int results[4] = {LinkResultsVariable(LINK_TABLE_VARIABLES[0], ocPipe),
                            LinkResultsVariable(LINK_TABLE_VARIABLES[1], ocPipe),
                            LinkResultsVariable(LINK_TABLE_VARIABLES[2], ocPipe),
                            LinkResultsVariable(LINK_STATUS_VARIABLE, ocPipe)};
    for (int k = 0; k < 4; ++k) {
        columns_[k].resize(static_cast<std::size_t>(Output.LinkCount));
        if (Output.LinkCount > 0 && !ReadLinkColumn(results[k], period, columns_[k].data())) return false;
        if (k < 3) decimals[k] = u[LINK_TABLE_VARIABLES[k]].Decimals;
    }
    // The status names of codes 0..7, and the text of no status.
    std::array<QByteArray, 9> statusNames;
    // The names are converted once per table, so a row only copies bytes.
    for (int s = 0; s < 8; ++s) statusNames[s] = LinkStatusText(static_cast<float>(s)).toLatin1();
    statusNames[8] = LinkStatusText(NO_VALUE).toLatin1();
    char text[64];
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0, n = ProjectNet.Count(c); i < n; ++i) {
            const TLink* link = ProjectNet.LinkAt(c, i);
            const int z = link->ResultSlot;
            if (z < 0 || z >= Output.LinkCount) continue;
            const std::size_t at = static_cast<std::size_t>(z);
            BeginLine();
            AppendPadded(buffer_, ProjectNet.IdAt(c, i), 15);
            buffer_.append(' ');
            for (int k = 0; k < 3; ++k) AppendRight(buffer_, text, ValueText(columns_[k][at], decimals[k], text), 10);
            const float status = columns_[3][at];
            // Index 8 is the text of no status and stands unless the value rounds to 0..7: 3.0
            // gives 3, while 9.0 or NaN stays at 8. The range is tested before the cast, because a
            // float too large for an int must not be converted.
            int code = 8;
            if (status != NO_VALUE && std::isfinite(status)) {
                const double rounded = std::nearbyint(static_cast<double>(status));
                if (rounded >= 0.0 && rounded <= 7.0) code = static_cast<int>(rounded);
            }
            const QByteArray& name = statusNames[static_cast<std::size_t>(code)];
            AppendRight(buffer_, name.constData(), static_cast<int>(name.size()), 10);
            if (c == ocPump) buffer_.append(" Pump");
            if (c == ocValve) buffer_.append(" Valve");
            EndLine();
            RowDone();
        }
    EndTable();
    return ok_;
}

}  // namespace

// ------------------------------------------------------------------------

double FullReportMegabytes(std::int64_t nodes, std::int64_t links, std::int64_t periods)
{
    // Divided rather than multiplied by 1.0E-6, so that a whole number of
    // megabytes is not one less after truncation.
    return static_cast<double>(FullReportRows(nodes, links, periods)) * 60.0 / 1.0e6;
}

// One node or link row per period, plus one link-node row per link. 100 nodes, 120 links and 24
// periods give 220 * 24 + 120 = 5400 rows, which at 60 bytes each is 0.324 megabytes.
std::int64_t FullReportRows(std::int64_t nodes, std::int64_t links, std::int64_t periods)
{
    return (nodes + links) * periods + links;
}

bool WriteFullReport(QIODevice& device, const TFullReportJob& job)
{
    if (!ResultsOpen()) return false;
    TReportWriter writer(device, job);
    return writer.Write();
}

TFullReportResult WriteFullReportFile(const QString& fileName, const TFullReportJob& job)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a report
    // that fails midway leaves an existing file of that name untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return frCannotCreate;
    if (!WriteFullReport(file, job)) {
        file.cancelWriting();
        return frFailed;
    }
    return file.commit() ? frWritten : frFailed;
}

QString FullReportDateText()
{
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

void FullReportCommand(const QString& projectFile, const QString& directory, TImportFeedback& feedback,
                       std::function<void()> processEvents)
{
    if (!ResultsOpen()) return;
    const double megabytes = FullReportMegabytes(Output.NodeCount, Output.LinkCount, Output.PeriodCount);
    // The limit is compared with the fraction and the number shown is truncated: 10.0 does not
    // ask, 10.5 asks about "over 10 Mbytes".
    if (megabytes > 10.0 &&
        !Confirm(QString(SizeQuestionText).arg(static_cast<qint64>(megabytes)), mbYes))
        return;

    TFileRequest request;
    request.Title = ReportFileTitle;
    request.Filter = ReportFileFilter;
    request.DefaultExt = "rpt";
    request.Directory = directory;
    // Only the last suffix is replaced: "town.v2.net" proposes "town.v2.rpt". A project without a
    // file proposes the pattern alone.
    request.InitialName =
        projectFile.isEmpty() ? QString("*.rpt") : QFileInfo(projectFile).completeBaseName() + ".rpt";
    const QString fileName = Dialogs().SaveFile(request).FileName;
    // An empty name means that the user left the dialog without choosing a file.
    if (fileName.isEmpty()) return;

    TFullReportJob job;
    job.InputFileName = QFileInfo(projectFile).fileName();
    job.DateText = FullReportDateText();
    // The lambda holds feedback by reference, which is sound because the job does not outlive this
    // call.
    job.Progress = [&feedback](int percent) { feedback.ShowProgress(percent); };
    // May be an empty function; Write tests BeforeTable before calling it.
    job.BeforeTable = std::move(processEvents);
    feedback.ShowBusy(true);
    feedback.ShowStatus(WritingText);
    const TFullReportResult result = WriteFullReportFile(fileName, job);
    // The status text and busy state are reset on success and failure alike, before an error box
    // can appear.
    feedback.ShowStatus(QString());
    feedback.ShowBusy(false);
    if (result != frWritten) ShowError(CannotWriteText + QFileInfo(fileName).fileName());
}
