// The profile and observed-data readers under AddressSanitizer, fed with
// mutated files: whatever the bytes, a profile's items are non-empty lines
// without surrounding blanks, and an observed point has a time of at least
// 0 and a finite value. Each round also goes through a real file.
//   graphfiles_fuzz [ITERATIONS]
#include "Ugraphfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

// Both readers get each of these texts, whichever format it follows, so observed data also runs
// through the profile parser. The third and fourth hold the awkward spellings: a leading byte
// order mark, padded and blank lines, a byte pair that is not valid UTF-8, a quoted ID with a
// blank, and times as 2:30 and 1:00:30.
const QByteArray Seeds[] = {
    "Profile for Town\nJ1\nJ2\r\nJ3\n",
    "J7\n",
    "\xef\xbb\xbfMain\n\n  N1  \n\xc4\xe9\n",
    "; pressures\nJ1 0 50.5 ; first\n1 51\n-1 52\n2 abc\n2:30 53\nJ2 1:00:30 60\n4,61\n\"J 3\" 5 62\n",
    "J1\t0\t1e38\nJ1 1 1e39\nJ1 24:00 -3.5e-5\n",
};

QByteArray Mutate(QByteArray bytes, std::mt19937& random)
{
    static const char pieces[] = {' ', '\t', '\r', '\n', ';', ',', '"', ':', '-', '.', 'e', '0', '9', 'J', '\0',
                                  '\xc3', '\xff', '\x80'};
    const int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits; ++e) {
        // Stays below the size, so an insertion lands before an existing byte; an empty array gets
        // 0, where insert still works.
        const int at = bytes.isEmpty() ? 0 : int(random() % bytes.size());
        switch (random() % 5) {
        case 0:
            bytes.insert(at, pieces[random() % sizeof pieces]);
            break;
        case 1:
            if (!bytes.isEmpty()) bytes.remove(at, 1 + int(random() % 4));
            break;
        case 2:
            if (!bytes.isEmpty()) bytes[at] = char(random() % 256);
            break;
        case 3:
            // mid stops at the end: with 10 bytes and position 7 it repeats the last 3.
            bytes.append(bytes.mid(at, 16));
            break;
        default:
            bytes.insert(at, QByteArray(int(random() % 300), pieces[random() % sizeof pieces]));
            break;
        }
    }
    return bytes;
}

bool Check(const QByteArray& bytes, const QString& file)
{
    for (const QString& item : ParseProfileText(bytes))
        if (item.isEmpty() || item != item.trimmed()) return false;
    // Written as a negated >= so that a NaN time fails too; "J 3" matches the quoted ID in the
    // seeds.
    for (const QString& id : {QString("J1"), QString("J2"), QString("J 3")})
        for (const QPointF& p : ParseObservedPoints(bytes, id))
            if (!(p.x() >= 0.0) || !std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    out.write(bytes);
    // Closing flushes the bytes before the readers open the same path.
    out.close();
    QStringList items;
    QString error;
    if (!ReadProfileFile(file, items, error) || items != ParseProfileText(bytes)) return false;
    return ReadObservedPoints(file, "J1") == ParseObservedPoints(bytes, "J1");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    const QString file = dir.filePath("fuzz.pro");
    // A fixed seed makes runs repeatable, but the generator's state carries over, so iteration i
    // needs those before it.
    std::mt19937 random(20261222u);
    for (int i = 0; i < iterations; ++i) {
        QByteArray bytes = Seeds[std::size_t(i) % std::size(Seeds)];
        // One to four passes: iteration 7 takes the third seed through four.
        for (int round = 0; round < 1 + i % 4; ++round) bytes = Mutate(bytes, random);
        if (!Check(bytes, file)) {
            std::fprintf(stderr, "graphfiles_fuzz: a bad result at iteration %d\n", i);
            // Kept in the working directory, because the temporary one is deleted on return.
            QFile keep("graphfiles_fuzz_failure.bin");
            if (keep.open(QIODevice::WriteOnly)) keep.write(bytes);
            return 1;
        }
    }
    std::printf("graphfiles_fuzz: %d files\n", iterations);
    return 0;
}
