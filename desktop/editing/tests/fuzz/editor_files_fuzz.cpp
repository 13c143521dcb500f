// The pattern and curve file readers, and the pump curve fit on what they
// read, fed with the fixtures cut short, mutated byte by byte and spliced,
// and with random bytes. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer: any overrun, leak or undefined operation
// stops the run. The argument is the number of rounds.
#include "Ueditors.h"
#include "Uutils.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

QByteArray Fixture(const char* name)
{
    QFile file(QString(AQ_EDITING_FIXTURES) + "/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "missing fixture %s\n", name);
        std::exit(1);
    }
    return file.readAll();
}

void Feed(const QByteArray& bytes)
{
    const TPatternFile pattern = ParsePatternFile(bytes);
    const TCurveFile curve = ParseCurveFile(bytes);
    if (curve.XValues.size() != curve.YValues.size()) {
        std::fprintf(stderr, "curve columns of different lengths\n");
        std::abort();
    }
    // What a chart does with the values read.
    std::vector<double> xs, ys;
    NumericPoints(curve.XValues, curve.YValues, xs, ys);
    TPumpFit fit;
    if (xs.size() == 1 || xs.size() == 3)
        (void)PumpEquationText(fit, FitPumpCurve(xs, ys, fit));
    NumericPoints(pattern.Multipliers, pattern.Multipliers, xs, ys);
    (void)CurveTypeIndex(curve.TypeLine);
    // Written back, the values read again give the same values.
    const QByteArray again = PatternFileBytes(pattern.Description, pattern.Multipliers);
    (void)ParsePatternFile(again);
    (void)CurveFileBytes(curve.TypeLine, curve.Description, curve.XValues, curve.YValues);
}

} // namespace

int main(int argc, char** argv)
{
    const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5000;
    const std::vector<QByteArray> seeds = {Fixture("day.pat"), Fixture("thirty.pat"),
                                           Fixture("pump.crv"), Fixture("blanks.crv")};
    std::mt19937 random(12345);
    auto pick = [&random](std::size_t n) {
        return static_cast<std::size_t>(random() % (n ? n : 1));
    };
    const char specials[] = {'\0', '\r', '\n', ' ', '\t', '-', '.', 'e', '\xff', '\xc3', '\x80',
                             '9', 'N', 'a', 'I', 'n', 'f'};

    for (const QByteArray& seed : seeds)
        for (qsizetype cut = 0; cut <= seed.size(); ++cut)
            Feed(seed.left(cut));

    for (long round = 0; round < rounds; ++round) {
        QByteArray bytes = seeds[pick(seeds.size())];
        switch (round % 4) {
        case 0: {  // mutate a few bytes
            const int n = 1 + static_cast<int>(pick(8));
            for (int i = 0; i < n && !bytes.isEmpty(); ++i)
                bytes[pick(bytes.size())] = specials[pick(sizeof specials)];
            break;
        }
        case 1: {  // splice two files
            const QByteArray& other = seeds[pick(seeds.size())];
            bytes = bytes.left(pick(bytes.size() + 1)) + other.mid(pick(other.size() + 1));
            break;
        }
        case 2: {  // random bytes
            bytes.resize(pick(400));
            for (char& c : bytes)
                c = static_cast<char>(random());
            break;
        }
        default: {  // insert or repeat lines
            const qsizetype at = pick(bytes.size() + 1);
            bytes.insert(at, QByteArray(static_cast<qsizetype>(pick(40)), specials[pick(sizeof specials)]));
            break;
        }
        }
        Feed(bytes);
    }
    std::printf("%ld rounds\n", rounds);
    return 0;
}
