// The calibration data readers under AddressSanitizer, fed with mutated
// files: the location scan and the report's figures. Whatever the bytes,
// the scan lists each location of a line with three or more items once
// (letter case ignored), selected; the report keeps to its heading, counts
// every point it plots in its "Network" line, and draws the line of
// perfect agreement exactly when a point exists, around all of them.
//   calib_fuzz [ITERATIONS]
#include "Dcalib1.h"
#include "Ucalibreport.h"
#include "Udialogs.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

// The seeds start from different ground: lines that carry on the location above, quoted names and
// clock times, a byte order mark with numbers near and past the range of a float and bytes that
// are not valid UTF-8, and a file without any location.
const QByteArray Seeds[] = {
    "; pressures (psi)\nJ1 0:00 50.5\n 1:00 51\nJ2 1.5 60 ; second\n2:30 -3\n",
    "P1,0,50\nP1 24 -48\n\"P 2\" 0:30:15 1e3\nj1 2 4\nJ1 3 4 5\n",
    "\xef\xbb\xbfJ1\t0\t1e38\nJ1 1 1e39\r\nJ1 -1 3\nJ2 x 3\n\xc4\xe9 1 2\n",
    "2 3\n;only comments\n;\n\n",
};

QByteArray Mutate(QByteArray bytes, std::mt19937& random)
{
    // A plain array without a closing zero, so sizeof is the number of choices and the '\0' in it
    // is one of them.
    static const char pieces[] = {' ', '\t', '\r', '\n', ';', ',', '"', ':', '-', '.', 'e', '0', '9', 'J',
                                  'P', '1', '\0', '\xc3', '\xff', '\x80'};
    const int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits; ++e) {
        // An empty array would make the remainder divide by zero, so it gets position 0. The edits
        // that need an existing byte test for emptiness again.
        const int at = bytes.isEmpty() ? 0 : int(random() % bytes.size());
        switch (random() % 5) {
        case 0:
            bytes.insert(at, pieces[random() % sizeof pieces]);
            break;
        case 1:
            // QByteArray cuts the count off at its end, so removing near the end needs no test.
            if (!bytes.isEmpty()) bytes.remove(at, 1 + int(random() % 4));
            break;
        case 2:
            if (!bytes.isEmpty()) bytes[at] = char(random() % 256);
            break;
        case 3:
            // Repeats up to 24 bytes from the middle at the end, which can bring the same location
            // back later in the file.
            bytes.append(bytes.mid(at, 24));
            break;
        default:
            // Runs of up to 299 equal bytes make very long items, or many empty lines.
            bytes.insert(at, QByteArray(int(random() % 300), pieces[random() % sizeof pieces]));
            break;
        }
    }
    return bytes;
}

// Printed at the end, to show how many files got as far as comparing points instead of ending with
// none.
int FilesWithPoints = 0;

// The result is always false, so a check can report and leave in one return statement.
bool Fail(const char* why)
{
    std::fprintf(stderr, "calib_fuzz: %s\n", why);
    return false;
}

// Builds the expected set of names from the lines and compares it with the scan in both
// directions, ignoring letter case.
bool CheckScan(const QStringList& lines, const QStringList& sites)
{
    QSet<QString> firsts;
    for (const QString& line : lines) {
        const QStringList tokens = CalibLineTokens(line);
        // A quoted empty name ("" 0 5) names no location.
        if (tokens.size() >= 3 && !tokens.first().isEmpty()) firsts.insert(tokens.first().toCaseFolded());
    }
    QSet<QString> seen;
    for (const QString& site : sites) {
        if (!site.endsWith("=1")) return Fail("a scanned location is not selected");
        // Takes off only the closing "=1", so "J1=1" gives J1 and an equals sign within a name
        // stays.
        const QString id = site.chopped(2);
        if (!firsts.contains(id.toCaseFolded())) return Fail("a location no line names");
        if (seen.contains(id.toCaseFolded())) return Fail("a location listed twice");
        seen.insert(id.toCaseFolded());
    }
    // Each name in seen was found in firsts and entered once, so equal sizes mean that the two
    // sets are the same.
    if (seen.size() != firsts.size()) return Fail("a location missing from the scan");
    return true;
}

bool CheckReport(const QStringList& lines, const QStringList& sites, std::mt19937& random)
{
    TCalibPeriods periods;
    periods.PeriodCount = 1 + int(random() % 30);
    periods.ReportStep = random() % 3 == 0 ? 1800 : 3600;
    periods.ReportStart = random() % 4 == 0 ? periods.ReportStep : 0;
    // The first period falls on the report start, so the duration spans one step fewer than the
    // periods: 5 hourly periods starting at 3600 end at 3600 + 4 x 3600 = 18,000.
    periods.Duration = periods.ReportStart + (periods.PeriodCount - 1) * periods.ReportStep;
    // Computed values of every location, negative ones and gaps included.
    QHash<QString, std::vector<float>> values;
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    const TCalibHistoryReader history = [&](const QString& id, float* out) {
        // Refusal depends on the length alone (4, 9, 14 and so on), so a name gets the same answer
        // each time it is asked for.
        if (id.size() % 5 == 4) return false;  // not in the network
        auto it = values.find(id);
        if (it == values.end()) {
            std::vector<float> v(std::size_t(periods.PeriodCount));
            // About one value in nine is -1.0e10, the gap. The others lie within 100 of zero, far
            // from the -1.0e9 that the check below uses to tell them apart.
            for (float& x : v) x = random() % 9 == 0 ? -1.0e10f : value(random);
            it = values.insert(id, v);
        }
        std::copy(it->begin(), it->end(), out);
        return true;
    };
    const bool magnitudes = random() % 2 == 0;
    const TCalibReportFigures r = BuildCalibReport("Pressure", lines, sites, periods, history, magnitudes);
    const QStringList heading = CalibReportHeading("Pressure");
    if (r.Lines.mid(0, heading.size()) != heading) return Fail("the heading is not the report's start");
    std::size_t points = 0;
    double low = 1e300, high = -1e300;
    for (const TCalibSeries& s : r.Series)
        for (const TCalibPoint& p : s.Points) {
            if (!std::isfinite(p.Observed) || !std::isfinite(p.Computed)) return Fail("a point is not finite");
            if (p.Computed <= -1.0e9) return Fail("a missing value was compared");
            if (magnitudes && p.Computed < 0) return Fail("a magnitude below zero");
            ++points;
            low = std::min({low, p.Observed, p.Computed});
            high = std::max({high, p.Observed, p.Computed});
        }
    if (r.HasAgreementLine != (points > 0)) return Fail("the agreement line without points, or none with them");
    if (points == 0)
        return r.Lines.back() == " *** No observed data during simulation period. ***"
                   || Fail("no points, and no word of it");
    // The line may reach beyond the points but not stop short of them.
    if (r.Low > low || r.High < high) return Fail("the agreement line misses a point");
    ++FilesWithPoints;
    for (const QString& line : r.Lines)
        if (line.startsWith("  Network ")) {
            bool ok = false;
            // The count is read from a field three characters wide, so it is compared only below
            // 1000 points and only when it reads as a number.
            const int counted = line.mid(16, 3).trimmed().toInt(&ok);
            if (ok && points < 1000 && std::size_t(counted) != points)
                return Fail("the Network line counts other points than the plot");
            return true;
        }
    return Fail("points, and no Network line");
}

} // namespace

int main(int argc, char** argv)
{
    // Qt takes this attribute into account only when it is set before the application object
    // exists.
    QApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    QTemporaryDir dir;
    const QString file = dir.filePath("fuzz.dat");
    // The fixed seed makes a failing iteration come back in the next run. One generator serves
    // both the mutations and the report's settings, so an additional draw anywhere changes all the
    // files after it.
    std::mt19937 random(20261222u);
    for (int i = 0; i < iterations; ++i) {
        QByteArray bytes = Seeds[std::size_t(i) % std::size(Seeds)];
        // There are four seeds and the rounds also go by i % 4, so the first seed always gets one
        // round of edits and the last one four.
        for (int round = 0; round < 1 + i % 4; ++round) bytes = Mutate(bytes, random);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        out.write(bytes);
        // Closing writes the buffered bytes out before the readers open the file.
        out.close();
        QStringList sites, lines;
        const bool scanned = ScanCalibLocations(file, sites);
        const bool read = ReadCalibLines(file, lines);
        // A message shown by either reader counts as a failure, even if both returned true. The
        // checks come last because they need lines and locations that were really read.
        const bool good = scanned && read && dialogs.Messages.empty() && CheckScan(lines, sites)
                          && CheckReport(lines, sites, random);
        if (!good) {
            std::fprintf(stderr, "calib_fuzz: a bad result at iteration %d\n", i);
            // The exact bytes are kept in the working folder, so the file can be looked at without
            // repeating the run.
            QFile keep("calib_fuzz_failure.bin");
            if (keep.open(QIODevice::WriteOnly)) keep.write(bytes);
            return 1;
        }
    }
    SetDialogs(nullptr);
    std::printf("calib_fuzz: %d files, %d of them with points compared\n", iterations, FilesWithPoints);
    return 0;
}
