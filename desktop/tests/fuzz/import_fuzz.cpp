// import_fuzz [ITERATIONS]: feeds random, truncated and mutated input files,
// map files and scenario files to the desktop importer (built with
// AddressSanitizer and UndefinedBehaviorSanitizer), exports what was read,
// and checks after every file that the project model is consistent.
// Deterministic: the same iteration count gives the same files.
#include "Uexport.h"
#include "Uglobals.h"
#include "Uimport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The fixed seed and the standard's exact definition of mt19937 make the sequence repeatable. The
// draws are shared by everything below, so adding, removing or reordering a Pick call changes all
// later files of a run.
std::mt19937 rng(20260511);

// Gives a number from 0 to n - 1, and 0 when n is zero or negative, so an empty range does not
// divide by zero. The plain remainder gives the same numbers with any standard library, which
// std::uniform_int_distribution does not promise.
int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); }

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray ReadAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

const char* const Fragments[] = {
    "[TITLE]", "[JUNCTIONS]", "[RESERVOIRS]", "[TANKS]", "[PIPES]", "[PUMPS]", "[VALVES]",
    "[CONTROLS]", "[RULES]", "[DEMANDS]", "[ROUGHNESS]", "[ENERGY]", "[EMITTERS]", "[SOURCES]",
    "[PATTERNS]", "[CURVES]", "[QUALITY]", "[STATUS]", "[REACTIONS]", "[MIXING]", "[REPORT]",
    "[TIMES]", "[OPTIONS]", "[END]", "[COORDINATES]", "[VERTICES]", "[LABELS]", "[BACKDROP]",
    "[DIAMETERS]", "[TAGS]", "[", "]", ";", "\"", ",", "\t", " ", "\r\n", "\n", "\r", "1", "0",
    "-1", "1e38", "1e39", "nan", "inf", "2147483648", "99999999999999999999", "0:30", "1:2:3",
    "::", "12 am", "PM", "DAYS", "MIN", "SEC", "HEAD", "POWER", "SPEED", "PATTERN", "EFFIC",
    "CONCEN", "MASS", "MULTIPLY", "NODE", "LINK", "ORDER", "WALL", "BULK", "TANK", "GLOBAL",
    "DIMENSIONS", "UNITS", "FILE", "OFFSET", "MAP", "TRACE", "STATISTIC", "START", "J1", "P1",
    "T1", "R1", "C1", "PAT", "\"a b\"", "\"\"", "1 1000000000", "CV", "CLOSED", "OPEN", "\xff\xfe",
    "\xc3", "\x00"};

QByteArray RandomFragments(int count) {
    QByteArray out;
    const int n = static_cast<int>(sizeof Fragments / sizeof Fragments[0]);
    for (int i = 0; i < count; ++i) {
        const char* f = Fragments[Pick(n)];
        // The last fragment is a single zero byte, for which strlen gives 0. Its first character
        // is tested so that one byte is appended and the importer meets embedded zeros too.
        out.append(f, f[0] ? static_cast<qsizetype>(std::strlen(f)) : 1);
        if (Pick(3) == 0) out.append(' ');
        if (Pick(6) == 0) out.append('\n');
    }
    return out;
}

// Works on its own copy, so the seed passed in stays as it was for later iterations. It makes up
// to 12 edits and ends early once the bytes are used up, for example after a truncation at
// position 0.
QByteArray Mutate(QByteArray bytes) {
    const int edits = 1 + Pick(12);
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        // The size is read again for each edit because the previous one may have changed it; this
        // keeps the position inside the array. The lengths below may reach past the end, where
        // remove and mid stop at the last byte.
        const int at = Pick(static_cast<int>(bytes.size()));
        switch (Pick(7)) {
            case 0: bytes[at] = static_cast<char>(Pick(256)); break;
            case 1: bytes.remove(at, 1 + Pick(40)); break;
            case 2: bytes.insert(at, RandomFragments(1 + Pick(4))); break;
            case 3: bytes.truncate(at); break;
            case 4: {  // duplicate a stretch
                const QByteArray part = bytes.mid(at, 1 + Pick(200));
                bytes.insert(Pick(static_cast<int>(bytes.size())), part);
                break;
            }
            case 5: bytes.insert(at, '\n'); break;
            default: bytes.insert(at, QByteArray(1 + Pick(300), 'x')); break;
        }
    }
    return bytes;
}

int Failures = 0;

// Counts the failure and lets the run go on, so one run can show several. The iteration number,
// with the fixed seed, is enough to reach the same file again.
void Fail(const char* what, int iteration) {
    std::fprintf(stderr, "iteration %d: %s\n", iteration, what);
    ++Failures;
}

// The model's invariants: every object present and of its list's type, node
// IDs equal to their entries, unique IDs in each name space, link ends and
// label anchors among the project's nodes, PropValues of full size.
void CheckModel(int iteration) {
    // Filled by the first loop and used by the link and label loops, so the nodes must be walked
    // first. Pointers are compared rather than IDs, which also catches a link still holding a node
    // that is no longer in the project.
    QSet<const TNode*> nodes;
    QSet<QString> nodeIds, linkIds;
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const TModelObject* object = ProjectNet.ObjectAt(c, i);
            const TNode* node = dynamic_cast<const TNode*>(object);
            // A null object fails the cast as well. The second half asks that the junction list
            // holds TJunc objects and the other node lists hold none: a TJunc among the tanks
            // makes the two sides differ and is reported.
            if (!node || (c == ocJunction) != (dynamic_cast<const TJunc*>(object) != nullptr))
                return Fail("node of the wrong type", iteration);
            if (node->ID != ProjectNet.IdAt(c, i)) return Fail("node ID out of step", iteration);
            if (node->PropValues.size() != PROP_SLOTS) return Fail("node slots", iteration);
            // Case folding makes J1 and j1 the same key. Nodes and links have separate sets, so a
            // pipe may share its ID with a node.
            const QString key = node->ID.toCaseFolded();
            if (nodeIds.contains(key)) return Fail("duplicate node ID", iteration);
            if (!IdHasNoBlank(node->ID)) return Fail("node ID with a blank", iteration);
            nodeIds.insert(key);
            nodes.insert(node);
        }
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const TLink* link = dynamic_cast<const TLink*>(ProjectNet.ObjectAt(c, i));
            if (!link) return Fail("link of the wrong type", iteration);
            if (link->PropValues.size() != PROP_SLOTS) return Fail("link slots", iteration);
            // A link end may be null here; an end that is set must point to a node collected
            // above.
            if ((link->FromNode && !nodes.contains(link->FromNode)) || (link->ToNode && !nodes.contains(link->ToNode)))
                return Fail("link end outside the project", iteration);
            const QString key = ProjectNet.IdAt(c, i).toCaseFolded();
            if (linkIds.contains(key)) return Fail("duplicate link ID", iteration);
            linkIds.insert(key);
            int n = 0;
            // The limit of 10 million ends the walk if the list has become a ring, so that the
            // damage shows as a wrong count instead of a hang.
            for (const TMapVertex* v = link->Vertices; v && n < 10000000; v = v->Next) ++n;
            if (n != link->CountVertices()) return Fail("vertex list", iteration);
        }
    for (int i = 0; i < ProjectNet.Count(ocLabel); ++i) {
        const TMapLabel* label = dynamic_cast<const TMapLabel*>(ProjectNet.ObjectAt(ocLabel, i));
        if (!label) return Fail("label of the wrong type", iteration);
        if (label->AnchorNode && !nodes.contains(label->AnchorNode)) return Fail("label anchor", iteration);
    }
    for (int i = 0; i < ProjectNet.Count(ocCurve); ++i) {
        const TCurve* curve = dynamic_cast<const TCurve*>(ProjectNet.ObjectAt(ocCurve, i));
        if (!curve || curve->XValues.size() != curve->YValues.size()) return Fail("curve points", iteration);
    }
    for (int i = 0; i < ProjectNet.Count(ocPattern); ++i)
        if (!dynamic_cast<const TPattern*>(ProjectNet.ObjectAt(ocPattern, i)))
            return Fail("pattern of the wrong type", iteration);
    for (int c = ocJunction; c <= ocCurve; ++c)
        if (ProjectNet.CategoryLists[c].Count() != ProjectNet.Count(c)) return Fail("count", iteration);
    if (ProjectNet.Count(ocControl) != 2 || ProjectNet.Count(ocOption) != 5) return Fail("fixed items", iteration);
    if (ProjectNet.Options.PropValues.size() != OPTION_SLOTS) return Fail("option slots", iteration);
}

// Control and rule texts are tested apart from the category counts because they are held outside
// the lists of objects.
bool ModelIsEmpty() {
    for (int c = ocJunction; c <= ocCurve; ++c)
        if (ProjectNet.Count(c) != 0) return false;
    return ProjectNet.SimpleControlText.isEmpty() && ProjectNet.RuleText.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 500;
    QTemporaryDir dir;
    // Exit code 2 means that the test could not be set up, as opposed to 1 for failures found.
    if (!dir.isValid()) return 2;

    // Seeds: the fixtures, the examples, and exports of them.
    std::vector<QByteArray> seeds;
    for (const char* folder : {AQ_DESKTOP_FIXTURES, AQ_EXAMPLES}) {
        const QDir d(folder);
        // Sorting by name keeps the order of the seeds the same on each file system; the picks
        // below go by index.
        for (const QString& name : d.entryList({"*.inp", "*.map", "*.scn"}, QDir::Files, QDir::Name))
            seeds.push_back(ReadAll(d.filePath(name)));
    }
    // This small network keeps the seed list from being empty, which the indexing by Pick below
    // relies on.
    seeds.push_back("[JUNCTIONS]\n J1 1\n J2 2\n[PIPES]\n P1 J1 J2 1 1 1\n[COORDINATES]\n J1 1 1\n");
    const QString input = dir.filePath("fuzz.inp"), map = dir.filePath("fuzz.map");
    const QString scenario = dir.filePath("fuzz.scn"), output = dir.filePath("out.inp");

    long statusCount[3] = {0, 0, 0}, errorsCounted = 0, objectsRead = 0;
    for (int it = 0; it < iterations; ++it) {
        QByteArray bytes;
        // Of the four values, 2 and 3 both fall to the default, so about half of the files are
        // mutated seeds, a quarter random fragments and a quarter truncated seeds.
        switch (Pick(4)) {
            case 0: bytes = RandomFragments(1 + Pick(400)); break;
            case 1: {  // truncated seed
                const QByteArray& s = seeds[Pick(static_cast<int>(seeds.size()))];
                // The added 1 lets the cut fall at the very end, so a seed is at times read whole.
                bytes = s.left(Pick(static_cast<int>(s.size()) + 1));
                break;
            }
            default: bytes = Mutate(seeds[Pick(static_cast<int>(seeds.size()))]); break;
        }
        WriteAll(input, bytes);
        if (Pick(5) == 0) WriteAll(map, Mutate(seeds[Pick(static_cast<int>(seeds.size()))]));

        ResetProjectModel();
        const TImportStatus status = LoadNetworkFile(input);
        CheckModel(it);
        ++statusCount[status];
        errorsCounted += LastImportErrorCount();
        for (int c = ocJunction; c <= ocCurve; ++c) objectsRead += ProjectNet.Count(c);
        // A refusal must leave nothing half read: no objects, no control lines and no rule lines.
        if (status == imNotInputFile && !ModelIsEmpty()) Fail("refused file left objects", it);
        // The round trip shows that the writer produces what the reader accepts, even from damaged
        // input. From here on the project is the one read back from the export.
        if (status == imSuccess) {
            if (!WriteNetworkFile(output, true)) Fail("export failed", it);
            // What was exported reads again without a refusal.
            ResetProjectModel();
            if (LoadNetworkFile(output) != imSuccess) Fail("exported file refused", it);
            CheckModel(it);
        }

        // Scenario and map files applied to the project just read.
        WriteAll(scenario, Pick(2) ? Mutate(bytes) : RandomFragments(1 + Pick(200)));
        LoadScenarioFile(scenario);
        CheckModel(it);
        WriteAll(map, Pick(2) ? Mutate(bytes) : RandomFragments(1 + Pick(200)));
        LoadMapFile(map);
        CheckModel(it);
        TScenarioGroups all;
        all.Demands = all.Diameters = all.Roughness = all.Quality = all.Reactions = all.Controls = true;
        // Overwrites the damaged scenario with one written from the current model. Whatever the
        // damaged files did to the project, its own export has to be readable, and the map file
        // below is held to the same rule.
        WriteScenarioFile(scenario, {"fuzz"}, all);
        if (LoadScenarioFile(scenario) != imSuccess) Fail("exported scenario refused", it);
        CheckModel(it);
        WriteMapFile(map);
        if (LoadMapFile(map) != imSuccess) Fail("exported map file refused", it);
        CheckModel(it);
    }
    ResetProjectModel();
    std::printf("import fuzz: %d iterations (%ld read, %ld refused), %ld objects, %ld line errors; %d failures\n",
                iterations, statusCount[imSuccess], statusCount[imNotInputFile], objectsRead, errorsCounted,
                Failures);
    return Failures == 0 ? 0 : 1;
}
