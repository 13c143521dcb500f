// Round trip through the engine: an input file imported into the model and
// exported again must read in the engine to the same network and give the
// same hydraulics as the original file.
#include "Uexport.h"
#include "Uglobals.h"
#include "Uimport.h"
#include "aquora2.h"
#include "desktop_test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>
#include <vector>

namespace {

struct TValue {
    int Code = 0;
    float Value = 0.0f;
};

// What the engine read from a file, by object name.
struct TSnapshot {
    std::map<QString, int> Counts;
    std::map<QString, std::vector<TValue>> Nodes;
    std::map<QString, QStringList> NodeNames;  // kind, pattern and source pattern names
    std::map<QString, std::vector<TValue>> Links;
    std::map<QString, QStringList> LinkNames;  // kind and end nodes
    std::map<QString, std::vector<float>> Patterns;
    std::vector<QString> Controls;
    std::vector<int> Times;
    std::vector<float> Options;
    int FlowUnits = -1;
    int QualKind = -1;
    QString TraceNode;
};

QString NodeName(int index) {
    char id[64] = {0};
    if (index <= 0 || AQnodename(index, id) != 0) return QString();
    return QString::fromLatin1(id);
}

QString LinkName(int index) {
    char id[64] = {0};
    if (index <= 0 || AQlinkname(index, id) != 0) return QString();
    return QString::fromLatin1(id);
}

QString PatternName(float index) {
    char id[64] = {0};
    const int i = static_cast<int>(std::lround(index));
    if (i <= 0 || AQpatternname(i, id) != 0) return QString();
    return QString::fromLatin1(id);
}

int Count(int kind) {
    int n = 0;
    AQobjcount(kind, &n);
    return n;
}

// Opens the file in the engine; false with the error text when it fails.
bool Open(const QString& file, const QString& report, QString& error) {
    const int code = AQopen(QFile::encodeName(file).constData(), QFile::encodeName(report).constData(), "");
    if (code > 100) {
        char text[256] = {0};
        AQerrortext(code, text, sizeof text - 1);
        error = QString("AQopen(%1) = %2: %3").arg(file).arg(code).arg(QString::fromLatin1(text));
        AQclose();
        return false;
    }
    return true;
}

bool TakeSnapshot(const QString& file, const QString& report, TSnapshot& s, QString& error) {
    if (!Open(file, report, error)) return false;
    s.Counts = {{"nodes", Count(cntNodes)}, {"tanks", Count(cntTanks)}, {"links", Count(cntLinks)},
                {"patterns", Count(cntPatterns)}, {"controls", Count(cntControls)}};
    for (int i = 1; i <= s.Counts["nodes"]; ++i) {
        const QString id = NodeName(i);
        int kind = -1;
        AQnodekind(i, &kind);
        std::vector<TValue> values;
        for (int code : {npElevation, npBaseDemand, npEmitter, npInitQual, npSourceQual, npSourceType,
                         npTankLevel}) {
            TValue v;
            v.Code = AQnodevalue(i, code, &v.Value);
            values.push_back(v);
        }
        float pattern = 0, sourcePattern = 0;
        AQnodevalue(i, npPattern, &pattern);
        AQnodevalue(i, npSourcePat, &sourcePattern);
        s.Nodes[id] = values;
        s.NodeNames[id] = {QString::number(kind), PatternName(pattern), PatternName(sourcePattern)};
    }
    for (int i = 1; i <= s.Counts["links"]; ++i) {
        const QString id = LinkName(i);
        int kind = -1, from = 0, to = 0;
        AQlinkkind(i, &kind);
        AQlinkends(i, &from, &to);
        std::vector<TValue> values;
        for (int code : {lpDiameter, lpLength, lpRoughness, lpMinorLoss, lpInitStatus, lpInitSetting,
                         lpBulkCoeff, lpWallCoeff}) {
            TValue v;
            v.Code = AQlinkvalue(i, code, &v.Value);
            values.push_back(v);
        }
        s.Links[id] = values;
        s.LinkNames[id] = {QString::number(kind), NodeName(from), NodeName(to)};
    }
    for (int i = 1; i <= s.Counts["patterns"]; ++i) {
        int size = 0;
        AQpatternsize(i, &size);
        std::vector<float> factors;
        for (int k = 1; k <= size; ++k) {
            float f = 0;
            AQpatternfactor(i, k, &f);
            factors.push_back(f);
        }
        s.Patterns[PatternName(i)] = factors;
    }
    for (int i = 1; i <= s.Counts["controls"]; ++i) {
        int kind = 0, link = 0, node = 0;
        float setting = 0, level = 0;
        AQcontrolinfo(i, &kind, &link, &setting, &node, &level);
        s.Controls.push_back(QString("%1 %2 %3 %4 %5").arg(kind).arg(LinkName(link)).arg(setting).arg(NodeName(node))
                                 .arg(level));
    }
    // The rule time step has no place in the model.
    for (int code : {tpDuration, tpHydStep, tpQualStep, tpPatternStep, tpPatternStart, tpReportStep,
                     tpReportStart, tpStatistic}) {
        int v = 0;
        AQtimevalue(code, &v);
        s.Times.push_back(v);
    }
    for (int code : {opTrials, opAccuracy, opTolerance, opEmitterExpon, opDemandMult}) {
        float v = 0;
        AQoptionvalue(code, &v);
        s.Options.push_back(v);
    }
    AQflowunitcode(&s.FlowUnits);
    int trace = 0;
    AQqualkind(&s.QualKind, &trace);
    s.TraceNode = NodeName(trace);
    AQclose();
    return true;
}

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(a)); }

QString CompareValues(const QString& what, const std::vector<TValue>& a, const std::vector<TValue>& b) {
    if (a.size() != b.size()) return what + ": value count";
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].Code != b[k].Code || (a[k].Code == 0 && !Near(a[k].Value, b[k].Value)))
            return QString("%1: value %2 is %3 (code %4) instead of %5 (code %6)")
                .arg(what).arg(k).arg(b[k].Value).arg(b[k].Code).arg(a[k].Value).arg(a[k].Code);
    return QString();
}

// Empty when both snapshots agree, else the first difference. The engine
// reports as base demand the demand of a junction's own line; when the file
// also gives [DEMANDS] lines, the model keeps only those (the file's
// junction-line demand is replaced, or is a zero category), so the base
// demand and pattern of such junctions are left to the hydraulic comparison.
QString Difference(const TSnapshot& a, const TSnapshot& b, const QSet<QString>& demandSets) {
    if (a.Counts != b.Counts) return "object counts differ";
    for (const auto& [id, values] : a.Nodes) {
        if (!b.Nodes.count(id)) return "node " + id + " missing";
        std::vector<TValue> mine = values, theirs = b.Nodes.at(id);
        if (demandSets.contains(id)) mine[1] = theirs[1];
        const QString d = CompareValues("node " + id, mine, theirs);
        if (!d.isEmpty()) return d;
        QStringList names = a.NodeNames.at(id);
        const QStringList& otherNames = b.NodeNames.at(id);
        if (demandSets.contains(id)) names[1] = otherNames[1];  // the pattern of that demand
        if (names != otherNames)
            return "node " + id + ": " + names.join(',') + " became " + otherNames.join(',');
    }
    for (const auto& [id, values] : a.Links) {
        if (!b.Links.count(id)) return "link " + id + " missing";
        const QString d = CompareValues("link " + id, values, b.Links.at(id));
        if (!d.isEmpty()) return d;
        if (a.LinkNames.at(id) != b.LinkNames.at(id))
            return "link " + id + ": " + a.LinkNames.at(id).join(',') + " became " + b.LinkNames.at(id).join(',');
    }
    for (const auto& [id, factors] : a.Patterns) {
        if (!b.Patterns.count(id)) return "pattern " + id + " missing";
        const auto& other = b.Patterns.at(id);
        if (other.size() != factors.size()) return "pattern " + id + " length";
        for (size_t k = 0; k < factors.size(); ++k)
            if (!Near(factors[k], other[k])) return "pattern " + id + " factor";
    }
    if (a.Controls != b.Controls) return "controls differ";
    if (a.Times != b.Times) return "times differ";
    for (size_t k = 0; k < a.Options.size(); ++k)
        if (!Near(a.Options[k], b.Options[k])) return QString("option %1 differs").arg(k);
    if (a.FlowUnits != b.FlowUnits) return "flow units differ";
    if (a.QualKind != b.QualKind || a.TraceNode != b.TraceNode) return "quality kind differs";
    return QString();
}

// Heads, demands and flows at every hydraulic time, by object name.
using THydResults = std::map<int, std::map<QString, double>>;

// Runs the hydraulics; returns the AQopenH code (103 while the solver is
// not there yet), or -1 with the error when the file does not open.
int RunHydraulics(const QString& file, const QString& report, THydResults& results, QString& error) {
    if (!Open(file, report, error)) return -1;
    int code = AQopenH();
    if (code > 100) {
        AQclose();
        return code;
    }
    code = AQinitH(0);
    const int nodes = Count(cntNodes), links = Count(cntLinks);
    std::vector<QString> nodeIds, linkIds;
    for (int i = 1; i <= nodes; ++i) nodeIds.push_back(NodeName(i));
    for (int i = 1; i <= links; ++i) linkIds.push_back(LinkName(i));
    int step = 0;
    for (int guard = 0; code <= 100 && guard < 100000; ++guard) {
        int t = 0;
        code = AQrunH(&t);
        if (code > 100) break;
        auto& at = results[t];
        for (int i = 1; i <= nodes; ++i) {
            float head = 0, demand = 0;
            AQnodevalue(i, npHead, &head);
            AQnodevalue(i, npDemand, &demand);
            at["H " + nodeIds[i - 1]] = head;
            at["D " + nodeIds[i - 1]] = demand;
        }
        for (int i = 1; i <= links; ++i) {
            float flow = 0;
            AQlinkvalue(i, lpFlow, &flow);
            at["Q " + linkIds[i - 1]] = flow;
        }
        code = AQnextH(&step);
        if (step <= 0) break;
    }
    AQcloseH();
    AQclose();
    if (code > 100) error = QString("hydraulics of %1 failed with %2").arg(file).arg(code);
    return code > 100 ? code : 0;
}

// The same file read twice gives the same numbers, so the copy must give
// exactly the original's heads, demands and flows at every time.
QString HydDifference(const THydResults& a, const THydResults& b) {
    if (a.size() != b.size()) return QString("%1 hydraulic times instead of %2").arg(b.size()).arg(a.size());
    for (const auto& [t, values] : a) {
        if (!b.count(t)) return QString("no results at time %1").arg(t);
        for (const auto& [name, v] : values) {
            const auto found = b.at(t).find(name);
            if (found == b.at(t).end()) return QString("%1 missing at time %2").arg(name).arg(t);
            if (found->second != v)
                return QString("%1 at time %2: %3 instead of %4").arg(name).arg(t).arg(found->second, 0, 'g', 9)
                    .arg(v, 0, 'g', 9);
        }
    }
    return QString();
}

// Runs the original and the exported file and compares their hydraulics;
// empty when they agree.
QString CompareRuns(const QString& original, const QString& exported, const QTemporaryDir& dir) {
    THydResults a, b;
    QString error;
    if (RunHydraulics(original, dir.filePath("a.rpt"), a, error) != 0) return "original: " + error;
    if (RunHydraulics(exported, dir.filePath("b.rpt"), b, error) != 0) return "exported: " + error;
    if (a.empty()) return "no hydraulic results";
    return HydDifference(a, b);
}

// The [OPTIONS] section as the engine writes the network it read.
QStringList EngineOptions(const QString& file, const QString& report, const QString& written, QString& error) {
    if (!Open(file, report, error)) return {};
    const int code = AQwriteinput(QFile::encodeName(written).constData());
    AQclose();
    if (code > 100) {
        error = QString("AQwriteinput(%1) = %2").arg(written).arg(code);
        return {};
    }
    const QStringList lines = ReadLines(written);
    const qsizetype from = lines.indexOf(QRegularExpression("^\\[OPTIONS\\].*"));
    QStringList options;
    for (qsizetype i = from + 1; from >= 0 && i < lines.size() && !lines[i].startsWith('['); ++i)
        if (!lines[i].trimmed().isEmpty()) options << lines[i];
    return options;
}

// Imports a file into a new project and exports it.
bool ImportAndExport(const QString& source, const QString& target, QString& error) {
    NewProject();
    TRecordingFeedback ui;
    const TImportStatus status = LoadNetworkFile(source, &ui);
    if (status != imSuccess) {
        error = QString("import of %1 failed (%2)").arg(source).arg(int(status));
        return false;
    }
    if (LastImportErrorCount() > 0) {
        error = "import errors:\n" + LastImportErrors().join('\n');
        return false;
    }
    if (!WriteNetworkFile(target, true, &error)) return false;
    return true;
}

// IDs of the junctions that hold two or more demand categories.
QSet<QString> DemandSetJunctions() {
    QSet<QString> ids;
    for (int i = 0; i < ProjectNet.Count(ocJunction); ++i)
        if (ProjectNet.JuncAt(i)->DemandList.size() >= 2) ids.insert(ProjectNet.IdAt(ocJunction, i));
    return ids;
}

// The networks of the round trip: our fixture, every example, every
// published network.
void AddNetworkRows() {
    QTest::addColumn<QString>("file");
    QTest::newRow("features fixture") << QString(AQ_DESKTOP_FIXTURES "/roundtrip_features.inp");
    const QDir examples(AQ_EXAMPLES);
    for (const QString& name : examples.entryList({"*.inp"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable("example " + name)) << examples.filePath(name);
    // Every published network that is at hand.
    const QDir shared(AQ_SHARED_NETWORKS);
    for (const QString& name : shared.entryList({"*.inp"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable("published " + name)) << shared.filePath(name);
}

}  // namespace

class RoundTripTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(UseDecimalCommaLocale()); }


    void exportedFileReadsToTheSameNetwork_data() { AddNetworkRows(); }
    void exportedFileReadsToTheSameNetwork() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString exported = dir.filePath("exported.inp");
        QString error;
        QVERIFY2(ImportAndExport(file, exported, error), qPrintable(error));
        const QSet<QString> demandSets = DemandSetJunctions();
        TSnapshot original, copy;
        QVERIFY2(TakeSnapshot(file, dir.filePath("a.rpt"), original, error), qPrintable(error));
        QVERIFY2(TakeSnapshot(exported, dir.filePath("b.rpt"), copy, error), qPrintable(error));
        const QString difference = Difference(original, copy, demandSets);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Export and import settle: after one pass (which writes times as the
    // reader stores them, "1:00 "), exporting again changes nothing, so no
    // value grows or drifts from save to save.
    void repeatedExportDoesNotDrift_data() { AddNetworkRows(); }
    void repeatedExportDoesNotDrift() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(ImportAndExport(file, dir.filePath("one.inp"), error), qPrintable(error));
        QVERIFY2(ImportAndExport(dir.filePath("one.inp"), dir.filePath("two.inp"), error), qPrintable(error));
        QVERIFY2(ImportAndExport(dir.filePath("two.inp"), dir.filePath("three.inp"), error), qPrintable(error));
        QCOMPARE(ReadLines(dir.filePath("three.inp")), ReadLines(dir.filePath("two.inp")));
    }

    void exportedFileGivesTheSameHydraulics_data() { AddNetworkRows(); }
    void exportedFileGivesTheSameHydraulics() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString exported = dir.filePath("exported.inp");
        QString error;
        QVERIFY2(ImportAndExport(file, exported, error), qPrintable(error));
        THydResults original, copy;
        const int code = RunHydraulics(file, dir.filePath("a.rpt"), original, error);
        if (code == 103) QSKIP("the engine's hydraulic solver is not available yet (AQopenH returns 103)");
        QVERIFY2(code == 0, qPrintable(error));
        QVERIFY2(RunHydraulics(exported, dir.filePath("b.rpt"), copy, error) == 0, qPrintable(error));
        QVERIFY(!original.empty());
        const QString difference = HydDifference(original, copy);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A numeric pump line is to the engine a design point or three points,
    // values after the fifth not read; the exported file's curve must give
    // the same pump.
    void pumpLinesGiveTheSameSolution_data() {
        QTest::addColumn<QString>("pump");
        QTest::newRow("three points and a maximum flow") << "233 175 1775 115 2500 3500";
        QTest::newRow("three points") << "233 175 1775 115 2500";
        QTest::newRow("three points and two values more") << "233 175 1775 115 2500 3500 4000";
        QTest::newRow("maximum flow equal to the last flow") << "233 175 1775 115 2500 2500";
        QTest::newRow("design point") << "175 1775";
        QTest::newRow("constant power") << "75";
        QTest::newRow("head curve and speed") << "HEAD C1 SPEED 0.9";
    }
    void pumpLinesGiveTheSameSolution() {
        QFETCH(QString, pump);
        QTemporaryDir dir;
        const QString original = dir.filePath("pump.inp");
        QVERIFY(WriteText(original,
                          "[TITLE]\nOne pump between two reservoirs\n"
                          "[JUNCTIONS]\n J1 0 0\n J2 10 200 PD\n"
                          "[RESERVOIRS]\n R1 100\n R2 250\n"
                          "[PIPES]\n P1 J1 J2 2000 16 120\n P2 J2 R2 3000 16 120\n"
                          "[PUMPS]\n PU1 R1 J1 " + pump + "\n"
                          "[CURVES]\n C1 1800 170\n"
                          "[PATTERNS]\n PD 1 0.5 1.5\n"
                          "[TIMES]\n Duration 2:00\n Hydraulic Timestep 1:00\n Pattern Timestep 1:00\n"
                          "[OPTIONS]\n Units GPM\n Headloss H-W\n"
                          "[END]\n"));
        const QString exported = dir.filePath("exported.inp");
        QString error;
        QVERIFY2(ImportAndExport(original, exported, error), qPrintable(error));
        THydResults a;
        QVERIFY2(RunHydraulics(original, dir.filePath("a.rpt"), a, error) == 0, qPrintable(error));
        // The pump lifts water from 100 ft to 250 ft: a flow well inside
        // every curve of the table, in every hour.
        for (const auto& [t, values] : a) QVERIFY2(values.at("Q PU1") > 1000.0, qPrintable(QString::number(t)));
        const QString difference = CompareRuns(original, exported, dir);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A Windows-1252 file whose IDs are 15 bytes there (16 in UTF-8) and
    // differ only in their last letter is written back in Windows-1252, so
    // the engine reads the same network from it.
    void windows1252FileRunsAfterExport() {
        QTemporaryDir dir;
        const QString original = dir.filePath("latin.inp");
        QVERIFY(WriteBytes(original,
                           "[TITLE]\nRed de Pe\xf1" "alol\xe9n \x96 a\xf1o 2024\n"
                           "[JUNCTIONS]\n"
                           " CA\xd1" "ADA_NORTE_01 10 5 ;cruce \xab" "centro\xbb\n"
                           " CA\xd1" "ADA_NORTE_02 12 3\n"
                           "[RESERVOIRS]\n EMBALSE_\xc1GUILA 60\n"
                           "[PIPES]\n"
                           " TUBER\xcd" "A_\xd1U\xd1OA_1 EMBALSE_\xc1GUILA CA\xd1" "ADA_NORTE_01 1000 300 100\n"
                           " TUBER\xcd" "A_\xd1U\xd1OA_2 CA\xd1" "ADA_NORTE_01 CA\xd1" "ADA_NORTE_02 500 200 100\n"
                           "[OPTIONS]\n Units LPS\n Headloss H-W\n"
                           "[END]\n"));
        const QString exported = dir.filePath("exported.inp");
        QString error;
        QVERIFY2(ImportAndExport(original, exported, error), qPrintable(error));
        TSnapshot a, b;
        QVERIFY2(TakeSnapshot(original, dir.filePath("a.rpt"), a, error), qPrintable(error));
        QVERIFY2(TakeSnapshot(exported, dir.filePath("b.rpt"), b, error), qPrintable(error));
        QVERIFY(a.Nodes.count(QString::fromLatin1("CA\xd1" "ADA_NORTE_02")));
        const QString difference = Difference(a, b, {});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        const QString runs = CompareRuns(original, exported, dir);
        QVERIFY2(runs.isEmpty(), qPrintable(runs));
    }

    // Options that the model has no property for reach the engine from the
    // exported file as from the original.
    void keptOptionsReachTheEngine() {
        QTemporaryDir dir;
        const QString original = dir.filePath("options.inp");
        QVERIFY(WriteText(original,
                          "[JUNCTIONS]\n J1 10 50\n J2 12 30\n"
                          "[RESERVOIRS]\n R1 60\n"
                          "[PIPES]\n P1 R1 J1 1000 300 100\n P2 J1 J2 500 200 100\n"
                          "[OPTIONS]\n Units LPS\n Headloss H-W\n Pressure kPa\n CHECKFREQ 1\n MAXCHECK 3\n"
                          " DAMPLIMIT 0.5\n HEADERROR 0\n FLOWCHANGE 0\n DEMAND MODEL DDA\n HTOL 0.001\n"
                          " QTOL 0.001\n RQTOL 1e-6\n Unbalanced Continue 3\n Trials 25\n"
                          "[END]\n"));
        const QString exported = dir.filePath("exported.inp");
        QString error;
        QVERIFY2(ImportAndExport(original, exported, error), qPrintable(error));
        const QStringList a = EngineOptions(original, dir.filePath("a.rpt"), dir.filePath("a_written.inp"), error);
        QVERIFY2(!a.isEmpty(), qPrintable(error));
        QVERIFY2(a.filter(QRegularExpression("PRESSURE +KPA")).size() == 1, qPrintable(a.join('\n')));
        QCOMPARE(EngineOptions(exported, dir.filePath("b.rpt"), dir.filePath("b_written.inp"), error), a);
        const QString runs = CompareRuns(original, exported, dir);
        QVERIFY2(runs.isEmpty(), qPrintable(runs));
    }

    // The pressure-driven demand model and its three values reach the
    // engine from the exported file as from the original, and the two run
    // alike.
    void pressureDrivenOptionsReachTheEngine() {
        QTemporaryDir dir;
        const QString original = dir.filePath("pda.inp");
        QVERIFY(WriteText(original,
                          "[JUNCTIONS]\n J1 10 50\n J2 12 30\n"
                          "[RESERVOIRS]\n R1 40\n"
                          "[PIPES]\n P1 R1 J1 1000 150 100\n P2 J1 J2 500 100 100\n"
                          "[OPTIONS]\n Units LPS\n Pressure kPa\n Demand Model PDA\n Minimum Pressure 50\n"
                          " Required Pressure 250\n Pressure Exponent 0.6\n"
                          "[END]\n"));
        const QString exported = dir.filePath("exported.inp");
        QString error;
        QVERIFY2(ImportAndExport(original, exported, error), qPrintable(error));
        const QStringList a = EngineOptions(original, dir.filePath("a.rpt"), dir.filePath("a_written.inp"), error);
        QVERIFY2(!a.isEmpty(), qPrintable(error));
        for (const char* line : {"DEMAND MODEL +PDA", "MINIMUM PRESSURE +50\\.0000", "REQUIRED PRESSURE +250\\.0000",
                                 "PRESSURE EXPONENT +0\\.6000"})
            QVERIFY2(a.filter(QRegularExpression(line)).size() == 1, qPrintable(a.join('\n')));
        QCOMPARE(EngineOptions(exported, dir.filePath("b.rpt"), dir.filePath("b_written.inp"), error), a);
        const QString runs = CompareRuns(original, exported, dir);
        QVERIFY2(runs.isEmpty(), qPrintable(runs));
    }
};

QTEST_GUILESS_MAIN(RoundTripTest)
#include "roundtrip_test.moc"
