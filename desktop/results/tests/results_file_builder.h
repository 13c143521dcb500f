// Writes results files byte by byte without the engine: the tests' hand-built
// fixtures, the fuzzer's seeds and the benchmark's large file.
#ifndef RESULTS_FILE_BUILDER_H
#define RESULTS_FILE_BUILDER_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

// Lays out the bytes of a results file from a plain description and sends them to a file or to
// memory. TResultsFileContents holds the counts, the epilog and the value callbacks.
// WriteResultsFile walks it in file order and pushes the fields into a TByteSink, which collects
// them and empties itself into its QFile if it has one. ResultsFileBytes and WriteResultsFileTo
// choose the destination, while WriteBytesTo stores bytes that are already made. The counts are
// not checked against each other, so a caller can also describe a damaged file.
struct TResultsFileContents {
    int Nodes = 0, Storage = 0, Links = 0, Pumps = 0, Valves = 0;
    int Quality = 0, FlowUnits = 1, Statistic = 0;
    int ReportStart = 0, ReportStep = 3600, Duration = 0;
    int Periods = 1;       // written periods
    int EpilogPeriods = -1;  // the epilog's count; -1: Periods
    int Warning = 0;
    std::int32_t OpeningMagic = 516114521, Version = 200, ClosingMagic = 516114521;
    // The value of field f (0..11: demand, head, pressure, quality, then the
    // eight link fields) of object i at period p.
    std::function<float(int p, int f, int i)> Value = [](int, int, int) { return 0.0f; };
    // Six values of each pump's energy record, and the demand charge.
    std::function<float(int pump, int k)> Energy = [](int, int) { return 0.0f; };
    float DemandCharge = 0.0f;
    float Reactions[4] = {0, 0, 0, 0};
};

class TByteSink {
public:
    explicit TByteSink(QFile* file) : file_(file) {}
    // The last bytes go out here, so the QFile must outlive the sink; WriteResultsFileTo declares
    // the sink after the file, which destroys it first.
    ~TByteSink() { Flush(); }
    void Int(std::int32_t v) { Raw(&v, 4); }
    void Float(float v) { Raw(&v, 4); }
    void Zeros(std::size_t n) { buffer_.append(QByteArray(static_cast<qsizetype>(n), '\0')); MaybeFlush(); }
    void Text(const char* text, std::size_t width)
    {
        QByteArray field(static_cast<qsizetype>(width), '\0');
        // Copies at most width - 1 characters, so the field keeps a closing zero: 20 characters in
        // a 16-byte field are cut to 15. The width must be at least 1, or the subtraction wraps
        // around.
        std::memcpy(field.data(), text, std::min(width - 1, std::strlen(text)));
        buffer_.append(field);
        MaybeFlush();
    }
    void Raw(const void* p, std::size_t n)
    {
        buffer_.append(static_cast<const char*>(p), static_cast<qsizetype>(n));
        MaybeFlush();
    }
    void Flush()
    {
        if (!file_) return;  // in memory: the bytes stay
        if (!buffer_.isEmpty()) file_->write(buffer_);
        buffer_.clear();
    }
    QByteArray& Bytes() { return buffer_; }

private:
    void MaybeFlush()
    {
        if (file_ && buffer_.size() > (1 << 22)) Flush();
    }
    QFile* file_;
    QByteArray buffer_;
};

// The whole file into the sink (a file, or memory when the sink has none).
inline void WriteResultsFile(const TResultsFileContents& s, TByteSink& out)
{
    out.Int(s.OpeningMagic);
    out.Int(s.Version);
    out.Int(s.Nodes);
    out.Int(s.Storage);
    out.Int(s.Links);
    out.Int(s.Pumps);
    out.Int(s.Valves);
    out.Int(s.Quality);
    out.Int(0);
    out.Int(s.FlowUnits);
    out.Int(0);
    out.Int(s.Statistic);
    out.Int(s.ReportStart);
    out.Int(s.ReportStep);
    out.Int(s.Duration);
    out.Zeros(3 * 80 + 2 * 260 + 2 * 16);
    char id[32];
    for (int i = 0; i < s.Nodes; ++i) {
        std::snprintf(id, sizeof id, "N%d", i + 1);
        out.Text(id, 16);
    }
    for (int i = 0; i < s.Links; ++i) {
        std::snprintf(id, sizeof id, "L%d", i + 1);
        out.Text(id, 16);
    }
    for (int i = 0; i < s.Links; ++i) out.Int(1);
    for (int i = 0; i < s.Links; ++i) out.Int(2);
    // Pipes come first, then pumps, then valves: with 10 links, 2 pumps and 1 valve, links 0 to 6
    // get 1, links 7 and 8 get 2, and link 9 gets 3.
    for (int i = 0; i < s.Links; ++i) out.Int(i >= s.Links - s.Valves ? 3 : (i >= s.Links - s.Valves - s.Pumps ? 2 : 1));
    for (int i = 0; i < s.Storage; ++i) out.Int(s.Nodes - s.Storage + i + 1);
    out.Zeros(4u * s.Storage + 4u * s.Nodes + 8u * s.Links);
    for (int k = 0; k < s.Pumps; ++k) {
        // The pump's one-based link number, which must agree with the types above: the same 10
        // links give 8 and 9.
        out.Int(s.Links - s.Valves - s.Pumps + k + 1);
        for (int j = 0; j < 6; ++j) out.Float(s.Energy(k, j));
    }
    out.Float(s.DemandCharge);
    std::vector<float> column;
    for (int p = 0; p < s.Periods; ++p)
        for (int f = 0; f < 12; ++f) {
            const int n = f < 4 ? s.Nodes : s.Links;
            column.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) column[static_cast<std::size_t>(i)] = s.Value(p, f, i);
            out.Raw(column.data(), 4u * static_cast<std::size_t>(n));
        }
    for (float r : s.Reactions) out.Float(r);
    // A count of 0 or more is written as it stands, so the epilog can claim 5 periods in a file
    // that holds 3.
    out.Int(s.EpilogPeriods >= 0 ? s.EpilogPeriods : s.Periods);
    out.Int(s.Warning);
    out.Int(s.ClosingMagic);
    out.Flush();
}

inline QByteArray ResultsFileBytes(const TResultsFileContents& s)
{
    TByteSink sink(nullptr);
    WriteResultsFile(s, sink);
    return sink.Bytes();
}

inline bool WriteResultsFileTo(const QString& name, const TResultsFileContents& s)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    TByteSink sink(&file);
    WriteResultsFile(s, sink);
    sink.Flush();
    return file.error() == QFileDevice::NoError;
}

inline bool WriteBytesTo(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A failed write returns -1 and a short one a smaller count. Empty bytes succeed and leave an
    // empty file.
    return file.write(bytes) == bytes.size();
}

#endif
