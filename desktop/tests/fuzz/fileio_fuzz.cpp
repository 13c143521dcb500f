// fileio_fuzz [ITERATIONS]: feeds truncated and mutated project files (and
// mutated settings files) to the project file reader, built with
// AddressSanitizer and UndefinedBehaviorSanitizer. After every file the
// project model must be consistent; a refused file must leave an empty
// project; a file that was read must save and read back to the same bytes.
// Deterministic: the same iteration count gives the same files.
#include "Ufileio.h"
#include "Uglobals.h"
#include "Uimport.h"
#include "Uinifile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The seed is fixed and every random choice draws from this one sequence, so adding, removing or
// reordering a single Pick call changes all files generated after it.
std::mt19937 rng(20260512);

// Gives a value from 0 to n - 1. For n of 0 or less it gives 0 without drawing a number, which
// avoids a modulo by zero when a size is 0. The modulo is done unsigned, so the result can't be
// negative.
int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); }

// Truncate matters because the same names are reused: without it, a short file would keep the tail
// of the longer one before it. The file is closed when f goes out of scope, so the bytes are on
// disk before the reader opens it.
void WriteAll(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// Total over the whole run. One iteration can add several, and main turns any value but 0 into
// exit status 1.
int Failures = 0;

// Only reports and counts, so the run goes on to the next check or file. CheckModel uses it in
// return statements, which works because both return void.
void Fail(const char* what, int iteration) {
    std::fprintf(stderr, "iteration %d: %s\n", iteration, what);
    ++Failures;
}

// The tag bytes of the format and a few that are not.
const unsigned char Tags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 0x7F, 0x80, 0xFF};

// Builds one tag byte with data that may or may not suit it, for Mutate to insert in the middle of
// a file.
QByteArray RandomItem() {
    QByteArray item;
    switch (Pick(6)) {
        case 0: item.append(char(2)).append(char(Pick(256))); break;
        // One value repeated four times, not four values: a pick of 255 gives FF FF FF FF.
        case 1: item.append(char(4)).append(QByteArray(4, char(Pick(256)))); break;
        // The byte after the tag and the number of letters are picked separately, so a 12 may be
        // followed by only 5 letters.
        case 2: item.append(char(6)).append(char(Pick(20))).append(QByteArray(Pick(20), 'a')); break;
        case 3: item.append(char(12)).append(QByteArray(4, char(Pick(256)))); break;
        case 4: {
            item.append(char(5));
            for (int i = 0; i < 10; ++i) item.append(char(Pick(256)));
            break;
        }
        // A lone tag without data, so whatever follows the insertion point comes right after it.
        // The elements of Tags are single bytes, so sizeof is also their number.
        default: item.append(char(Tags[Pick(sizeof Tags)])); break;
    }
    return item;
}

// Takes its argument by value, so the seed itself stays unchanged for later iterations. Makes 1 to
// 6 edits, each on the result of the one before, and stops early once nothing is left, since the
// edits need a valid index.
QByteArray Mutate(QByteArray bytes) {
    const int edits = 1 + Pick(6);
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        // The size is read again for each edit because edits change it; at is always the index of
        // an existing byte.
        const int at = Pick(static_cast<int>(bytes.size()));
        switch (Pick(8)) {
            case 0: bytes[at] = static_cast<char>(Pick(256)); break;
            case 1: bytes[at] = static_cast<char>(Tags[Pick(sizeof Tags)]); break;
            // Up to 30 bytes go; near the end QByteArray removes just what is there.
            case 2: bytes.remove(at, 1 + Pick(30)); break;
            case 3: bytes.insert(at, RandomItem()); break;
            // An at of 0 empties the file, which ends the loop.
            case 4: bytes.truncate(at); break;
            case 5: {  // duplicate a stretch (objects and IDs repeated)
                const QByteArray part = bytes.mid(at, 1 + Pick(120));
                bytes.insert(Pick(static_cast<int>(bytes.size())), part);
                break;
            }
            // Flips exactly one bit: 0x02 with bit 2 flipped becomes 0x06.
            case 6: bytes[at] = static_cast<char>(bytes[at] ^ (1 << Pick(8))); break;
            default:  // a large count or length
                // The length 5 is given explicitly. The four bytes after the 4, taken low byte
                // first, are 2147483647, the largest signed 32-bit value.
                bytes.insert(at, QByteArray("\x04\xff\xff\xff\x7f", 5));
                break;
        }
    }
    return bytes;
}

// The model's invariants: objects of their list's type, node IDs in step
// with their entries, unique IDs without blanks in each name space, link ends
// and label anchors among the project's nodes, full slot arrays, curves with
// as many Y as X values, codes within their ranges.
void CheckModel(int iteration) {
    // Nodes are collected first because links and labels are checked against this set. Pointers
    // are looked up by address and not followed, so one to a deleted node is reported without
    // being read. Each check returns at the first mismatch, so a call adds at most one failure.
    QSet<const TNode*> nodes;
    QSet<QString> nodeIds, linkIds;
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const TModelObject* object = ProjectNet.ObjectAt(c, i);
            const TNode* node = dynamic_cast<const TNode*>(object);
            // Both sides must agree: a junction has to be a TJunc, and a node of the other classes
            // must not be one.
            if (!node || (c == ocJunction) != (dynamic_cast<const TJunc*>(object) != nullptr))
                return Fail("node of the wrong type", iteration);
            if (node->ID != ProjectNet.IdAt(c, i)) return Fail("node ID out of step", iteration);
            if (node->PropValues.size() != PROP_SLOTS) return Fail("node slots", iteration);
            // IDs are compared without regard to case, so n1 and N1 count as duplicates. The set
            // spans all node classes.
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
            // A null end is accepted; only a non-null end must be one of the collected nodes.
            if ((link->FromNode && !nodes.contains(link->FromNode)) || (link->ToNode && !nodes.contains(link->ToNode)))
                return Fail("link end outside the project", iteration);
            const QString key = ProjectNet.IdAt(c, i).toCaseFolded();
            // linkIds is shared by all link classes but separate from nodeIds, so a link may have
            // the same ID as a node.
            if (linkIds.contains(key) || !IdHasNoBlank(ProjectNet.IdAt(c, i))) return Fail("link ID", iteration);
            linkIds.insert(key);
        }
    for (int i = 0; i < ProjectNet.Count(ocLabel); ++i) {
        const TMapLabel* label = dynamic_cast<const TMapLabel*>(ProjectNet.ObjectAt(ocLabel, i));
        if (!label) return Fail("label of the wrong type", iteration);
        if (label->AnchorNode && !nodes.contains(label->AnchorNode)) return Fail("label anchor", iteration);
        if (label->MeterKind < 0 || label->MeterKind > 2) return Fail("meter kind", iteration);
    }
    for (int c : {ocPattern, ocCurve}) {
        // A new set for each class: a pattern and a curve may share an ID, two patterns may not.
        QSet<QString> ids;
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const QString key = ProjectNet.IdAt(c, i).toCaseFolded();
            if (ids.contains(key)) return Fail("duplicate pattern or curve ID", iteration);
            ids.insert(key);
        }
    }
    for (int i = 0; i < ProjectNet.Count(ocCurve); ++i) {
        const TCurve* curve = dynamic_cast<const TCurve*>(ProjectNet.ObjectAt(ocCurve, i));
        if (!curve || curve->XValues.size() != curve->YValues.size()) return Fail("curve points", iteration);
    }
    for (int i = 0; i < ProjectNet.Count(ocPattern); ++i)
        if (!dynamic_cast<const TPattern*>(ProjectNet.ObjectAt(ocPattern, i)))
            return Fail("pattern of the wrong type", iteration);
    // These counts hold for any project, even after a refused file.
    if (ProjectNet.Count(ocControl) != 2 || ProjectNet.Count(ocOption) != 5) return Fail("fixed items", iteration);
    if (ProjectNet.Options.PropValues.size() != OPTION_SLOTS) return Fail("option slots", iteration);
    for (int c = ocJunction; c <= ocValve; ++c)
        if (DefaultProps[c].PropValues.size() != OPTION_SLOTS) return Fail("default slots", iteration);
    if (MapExtent.UnitsKind > 3 || DisplaySettings.FlowArrowKind > 3 || DisplaySettings.BackgroundIndex < 1 ||
        DisplaySettings.BackgroundIndex > 4)
        return Fail("map code out of range", iteration);
    if (PageLayout.HeaderAlignment < 0 || PageLayout.HeaderAlignment > 2 || PageLayout.FooterAlignment < 0 ||
        PageLayout.FooterAlignment > 2 || PageLayout.PageNumbers < 0 || PageLayout.PageNumbers > 6 ||
        PageLayout.Orientation < 0 || PageLayout.Orientation > 1)
        return Fail("page code out of range", iteration);
    if (IdStep < 1) return Fail("ID increment", iteration);
}

// Controls and options keep their fixed entries in an empty project, so for them the texts and the
// title are tested instead of a count.
bool ModelIsEmpty() {
    for (int c = ocJunction; c <= ocCurve; ++c)
        if (ProjectNet.Count(c) != 0) return false;
    return ProjectNet.SimpleControlText.isEmpty() && ProjectNet.RuleText.isEmpty() &&
           ProjectNet.Options.Title.isEmpty();
}

// A project with every kind of object, vertices, labels, long strings and a
// rule time step.
QByteArray FeatureProject() {
    // Builds in the global project, replacing what was there, and returns its file bytes as a
    // seed.
    PrepareProject();
    TNetwork& net = ProjectNet;
    net.Options.Title = "Features";
    // 300 characters are more than a single byte can count (255).
    net.Options.Notes = QStringList{QString(300, 'n'), "second"};
    net.Options.RuleStep = "0:03";
    TNode* nodes[3] = {};
    for (int c = ocJunction; c <= ocTank; ++c) {
        auto node = NewNodeObject(c);
        node->X = 1.5f * c;
        node->Y = -0.1f * c;
        // AddObject takes over the node, so the plain pointer is kept here for the links and the
        // label. The class code is the array index, so the node codes must run from 0 to 2.
        nodes[c] = node.get();
        // Fields are separated by carriage returns; the second entry leaves its middle field
        // empty.
        if (c == ocJunction) static_cast<TJunc*>(node.get())->DemandList = {"1\rP\rA", "2\r\rB"};
        net.AddObject(c, QString("N%1").arg(c), std::move(node));
    }
    for (int c = ocPipe; c <= ocValve; ++c) {
        auto link = NewLinkObject(c);
        link->FromNode = nodes[c - ocPipe];
        // The first link runs from node 0 to 1 and the second from 1 to 2; the valve starts at
        // node 2 and has no end, to cover a null pointer in the file.
        link->ToNode = c == ocValve ? nullptr : nodes[(c - ocPipe + 1) % 3];
        link->AddVertex(1.0f, 2.0f);
        // Very large and very small coordinates must survive the round trip as well.
        link->AddVertex(1.0e10f, -1.0e-10f);
        net.AddObject(c, QString("L%1").arg(c), std::move(link));
    }
    auto pattern = std::make_unique<TPattern>();
    pattern->Factors = QStringList{"1", "0.5", "1.2"};
    net.AddObject(ocPattern, "P", std::move(pattern));
    auto curve = std::make_unique<TCurve>();
    curve->XValues = QStringList{"0", "10"};
    curve->YValues = QStringList{"20", "0"};
    net.AddObject(ocCurve, "C", std::move(curve));
    auto label = std::make_unique<TMapLabel>();
    label->AnchorNode = nodes[0];
    label->MeterKind = 2;
    label->MeterTarget = "L3";
    net.AddObject(ocLabel, "a label", std::move(label));
    net.SimpleControlText = QStringList{"LINK L3 CLOSED AT TIME 2"};
    net.RuleText = QStringList{"RULE 1", "IF NODE N2 LEVEL > 5", "THEN LINK L4 STATUS IS OPEN"};
    CalibNodeFiles[0].CalibPath = "demand.dat";
    return ProjectFileBytes();
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 500;
    QTemporaryDir dir;
    // Status 2 tells a failed setup from failures found, which give 1.
    if (!dir.isValid()) return 2;
    // Keeps settings in the temporary directory, so the run neither depends on nor changes those
    // of the user.
    SetSettingsFileName(dir.filePath("aquora2.ini"));

    // Seeds: project files of the fixtures and examples, and one with every
    // feature; the input files themselves too, for the fallback.
    std::vector<QByteArray> seeds, inputs;
    for (const char* folder : {AQ_DESKTOP_FIXTURES, AQ_EXAMPLES}) {
        const QDir d(folder);
        // Sorted by name so that seed numbers don't depend on the directory's own order.
        for (const QString& name : d.entryList({"*.inp"}, QDir::Files, QDir::Name)) {
            PrepareProject();
            if (LoadNetworkFile(d.filePath(name)) != imSuccess) continue;
            seeds.push_back(ProjectFileBytes());
            QFile f(d.filePath(name));
            if (f.open(QIODevice::ReadOnly)) inputs.push_back(f.readAll());
        }
    }
    // Added unconditionally, so seeds is never empty and can be indexed below even if no input
    // file was loaded; inputs has no such guarantee and is tested before use.
    seeds.push_back(FeatureProject());
    const QString file = dir.filePath("fuzz.net"), again = dir.filePath("again.net");
    const QByteArray settings = "[Labels]\nIncrement=2\nJunction=J\n[Hydraulics]\nFlow Units=GPM\n"
                                "Specific Gravity=0.9\n[Properties]\nElevation=5\nAutoLength=1\n";

    long counts[3] = {0, 0, 0}, objects = 0;
    for (int it = 0; it < iterations; ++it) {
        // Now and then a mutated settings file under the projects.
        if (Pick(8) == 0) WriteAll(SettingsFileName(), Mutate(settings));
        // A settings file stays in place over later iterations until it is rewritten or removed
        // here, so projects are also read with none.
        if (Pick(16) == 0) QFile::remove(SettingsFileName());

        QByteArray bytes;
        const QByteArray& seed = seeds[Pick(static_cast<int>(seeds.size()))];
        // Of 8 picks, one cuts a seed short by at least one byte, one mutates an input file and
        // six mutate a project file.
        switch (Pick(8)) {
            case 0: bytes = seed.left(Pick(static_cast<int>(seed.size()))); break;
            case 1: bytes = Mutate(inputs.empty() ? seed : inputs[Pick(static_cast<int>(inputs.size()))]); break;
            default: bytes = Mutate(seed); break;
        }
        WriteAll(file, bytes);

        const TOpenResult result = OpenProjectOrInput(file);
        // The result is used as an index, so its codes must lie within 0 to 2.
        ++counts[result];
        CheckModel(it);
        if (result == orFailed && !ModelIsEmpty()) Fail("refused file left objects", it);
        for (int c = ocJunction; c <= ocCurve; ++c) objects += ProjectNet.Count(c);
        if (result != orFailed) {
            // What was read saves and reads back to the same file.
            const QByteArray saved = ProjectFileBytes();
            if (WriteProjectFile(again) != svSuccess) Fail("save failed", it);
            // Reading replaces the global project, which is why the bytes to compare were taken
            // beforehand.
            if (ReadProjectFile(again) != prSuccess) Fail("saved file refused", it);
            CheckModel(it);
            // Compares two saves of the model, not the mutated file, whose bytes may differ from
            // what is saved.
            if (ProjectFileBytes() != saved) Fail("saved file reads back differently", it);
        }
    }
    PrepareProject();
    std::printf("fileio fuzz: %d iterations (%ld project files, %ld input files, %ld refused), %ld objects; "
                "%d failures\n",
                iterations, counts[orProjectFile], counts[orInputFile], counts[orFailed], objects, Failures);
    return Failures == 0 ? 0 : 1;
}
