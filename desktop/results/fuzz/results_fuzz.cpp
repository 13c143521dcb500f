// The verdict and AttachResults under AddressSanitizer, fed with mutated
// results files: every file that passes the verdict is read everywhere the
// reader can read.
//   results_fuzz [ITERATIONS]
#include "Uoutput.h"
#include "Udialogs.h"
#include "results_file_builder.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

// Builds a project of the given sizes: the junctions, one reservoir, then pipes followed by pumps.
// Each link starts at a junction, taken in rotation, so junctions must be at least 1 once there
// are links.
void BuildProject(int junctions, int pipes, int pumps)
{
    // Objects of the previous round must go first, or the indexes passed to NodeAt would not match
    // the new ones.
    ProjectNet.ClearProject();
    LoadBuiltInDefaults();
    std::vector<TNode*> nodes;
    for (int i = 0; i < junctions; ++i) {
        ProjectNet.AddObject(ocJunction, QString("J%1").arg(i), NewNodeObject(ocJunction));
        nodes.push_back(ProjectNet.NodeAt(ocJunction, i));
    }
    ProjectNet.AddObject(ocReservoir, "R", NewNodeObject(ocReservoir));
    TNode* r = ProjectNet.NodeAt(ocReservoir, 0);
    for (int i = 0; i < pipes + pumps; ++i) {
        const int category = i < pipes ? ocPipe : ocPump;
        auto link = NewLinkObject(category);
        link->FromNode = nodes[i % junctions];
        // Every third link lacks an end: of five links, only L2.
        link->ToNode = i % 3 == 2 ? nullptr : r;  // some links are not written
        ProjectNet.AddObject(category, QString("L%1").arg(i), std::move(link));
    }
}

// Reads everything the views may ask for.
void ReadAll()
{
    // Sized from the attached file, so AttachResults must have succeeded before. The extra element
    // keeps column[0] valid even when both counts are 0.
    std::vector<float> column(std::max(Output.NodeCount, Output.LinkCount) + 1);
    std::vector<float> history(Output.PeriodCount + 1);
    // Periods, variables and object indexes all run from one before the first to one past the
    // last, so the readers' own range checks are exercised. Results are dropped; a bad memory
    // access is what would end the run.
    for (int p = -1; p <= Output.PeriodCount; ++p) {
        for (int v = -1; v <= NODE_VARIABLES; ++v) {
            for (int c = ocJunction; c <= ocTank; ++c)
                for (int i = -1; i <= ProjectNet.Count(c); ++i) {
                    ReadNodeResult(v, p, c, i);
                    NodeResultText(v, p, c, i);
                }
            NodeResultRange(v, p, *column.data(), *column.data());
            NodeEqualCountBreaks(v, p, 3);
        }
        for (int v = -1; v <= LINK_VARIABLES; ++v) {
            for (int c = ocPipe; c <= ocValve; ++c)
                for (int i = -1; i <= ProjectNet.Count(c); ++i) {
                    ReadLinkResult(v, p, c, i);
                    LinkResultText(v, p, c, i);
                    QString a, b;
                    MapObjectTexts(c, i, 6, v, p, a, b);
                }
            float lo, hi;
            LinkResultRange(v, p, lo, hi);
            LinkEqualCountBreaks(v, p, 3);
        }
        for (int r = 0; r <= 9; ++r) {
            if (ReadNodeColumn(r, p, column.data())) column[0] += 1;
            if (ReadLinkColumn(r, p, column.data())) column[0] += 1;
            NodeMapColumn(r, p);
            LinkMapColumn(r, p);
        }
        ReadFlowDirections(p);
    }
    // One counter serves as pump, node and link index, again starting at -1.
    for (int z = -1; z <= Output.LinkCount; ++z) {
        std::array<float, 6> e;
        float next;
        ReadPumpEnergy(z, e, next);
        // Without periods the last one would be -1. Otherwise PeriodCount values are asked for,
        // which fit in history.
        if (Output.PeriodCount > 0) {
            ReadNodeHistory(z, 2, 0, Output.PeriodCount - 1, history.data());
            ReadLinkHistory(z, 1, 0, Output.PeriodCount - 1, history.data());
        }
    }
    ReadDemandCharge();
    std::array<float, 4> totals;
    ReadReactionTotals(totals);
    ResultsSummary();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long iterations = argc > 1 ? std::atol(argv[1]) : 2000;
    TScriptedDialogs dialogs;
    SetDialogs(&dialogs);
    QTemporaryDir dir;
    const QString file = dir.filePath("fuzz.out");

    std::vector<QByteArray> seeds;
    // Four valid files to start from, differing in counts, periods, statistic and warning. The
    // first has a single period and no duration; the last has 9 nodes, 10 links and 4 periods.
    for (int variant = 0; variant < 4; ++variant) {
        TResultsFileContents s;
        s.Nodes = 6 + variant;
        s.Storage = 1 + variant % 2;
        s.Links = 7 + variant;
        s.Pumps = variant % 3;
        s.Valves = variant % 2;
        s.Periods = 1 + variant;
        s.Duration = variant == 0 ? 0 : 3600 * variant;
        s.Statistic = variant == 3 ? 2 : 0;
        s.Warning = variant == 2 ? 6 : 0;
        // Gives negative values as well as positive ones: period 0, field 0, item 0 is -37.5, and
        // period 1, field 2, item 3 is 85.5.
        s.Value = [](int p, int f, int i) { return float(p * 100 + f * 10 + i) - 37.5f; };
        seeds.push_back(ResultsFileBytes(s));
    }

    std::mt19937 rng(20261222);
    const std::int32_t interesting[] = {0, 1, -1, 2, 3, 4, 8, 0x7fffffff, int(0x80000000), 516114521, 200,
                                        1 << 20, 1 << 28};
    int judged[8] = {};
    for (long it = 0; it < iterations; ++it) {
        QByteArray bytes = seeds[it % seeds.size()];
        const int edits = 1 + int(rng() % 4);
        // Stops once the bytes are gone, since truncating at 0 empties them and the modulo below
        // would then divide by zero.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int at = int(rng() % bytes.size());
            switch (rng() % 6) {
            case 0: bytes[at] = char(rng()); break;
            case 1: bytes.truncate(at); break;
            case 2: bytes.insert(at, char(rng())); break;
            case 3: bytes.remove(at, 1 + int(rng() % 16)); break;
            default: {
                // A word of the header or the epilog gets a telling value.
                const std::int32_t v = interesting[rng() % std::size(interesting)];
                // Half the time one of the first 15 words, otherwise one of the last seven: in 100
                // bytes, words 18 to 24. In a very short file the second form goes negative, which
                // the next test rejects.
                const int word = rng() % 2 ? int(rng() % 15) : int(bytes.size() / 4 - 1 - rng() % 7);
                if (word >= 0 && 4 * word + 4 <= bytes.size()) std::memcpy(bytes.data() + 4 * word, &v, 4);
                break;
            }
            }
        }
        WriteBytesTo(file, bytes);
        // The periods 9, 7 and 3 keep the project's sizes changing against the four seeds, so many
        // files describe a different network than the one loaded.
        BuildProject(3 + int(it % 9), 2 + int(it % 7), int(it % 3));
        ResultsAvailable = false;
        const TRunStatus verdict = CheckResultsFile(file);
        ++judged[verdict];
        // Two gates: the verdict on the file alone, then AttachResults, which may still refuse.
        // Only after both does ReadAll run.
        if (verdict == lrSuccess || verdict == lrWarning) {
            ResultsAvailable = true;
            if (AttachResults()) ReadAll();
        }
        // Done whatever the outcome, before the next round rewrites the file and replaces the
        // project.
        DetachResults();
        // Otherwise the messages of all rounds would pile up in memory.
        dialogs.Messages.clear();
    }
    std::printf("results_fuzz: %ld files: %d success, %d warning, %d error, %d wrong version\n", iterations,
                judged[lrSuccess], judged[lrWarning], judged[lrError], judged[lrWrongVersion]);
    // The dialogs object is local to main, so the global pointer must not outlive it.
    SetDialogs(nullptr);
    ProjectNet.ClearProject();
    return 0;
}
