// The project file: extended numbers, tagged values, the byte layout of a
// small project, saving and reopening whole networks, refusal of bad files,
// backups and safe saving.
#include "Ufileio.h"
#include "Uglobals.h"
#include "Uimport.h"
#include "Uinifile.h"
#include "desktop_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <signal.h>
#include <sys/resource.h>

namespace {

QTemporaryDir* Folder = nullptr;
QString FilePath(const QString& name) { return Folder->filePath(name); }

QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

QString HexText(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

QByteArray ReadFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Bits(float v) { return QString::number(std::bit_cast<std::uint32_t>(v), 16); }
QString Bits(double v) { return QString::number(std::bit_cast<std::uint64_t>(v), 16); }

// The whole saved model as lines, one per value, for comparing two models.
QStringList DumpModel() {
    QStringList d;
    const TNetwork& net = ProjectNet;
    auto list = [&d](const QString& name, const QStringList& values) {
        d << name + " #" + QString::number(values.size());
        for (int i = 0; i < values.size(); ++i) d << name + "[" + QString::number(i) + "]=" + values[i];
    };
    d << "title=" + net.Options.Title;
    list("notes", net.Options.Notes);
    list("options", net.Options.PropValues);
    d << "rulestep=" + net.Options.RuleStep;
    d << "autolength=" + QString::number(AutoLength);
    for (int c = ocJunction; c <= ocCurve; ++c) {
        d << QString("%1 count=%2").arg(CategoryNames[c]).arg(net.Count(c));
        for (int i = 0; i < net.Count(c); ++i) {
            const QString name = QString("%1 %2").arg(CategoryNames[c], net.IdAt(c, i));
            if (IsNodeCategory(c)) {
                const TNode* n = net.NodeAt(c, i);
                d << name + " id=" + n->ID + " xy=" + Bits(n->X) + "," + Bits(n->Y);
                list(name + " props", n->PropValues);
                if (c == ocJunction) list(name + " demands", net.JuncAt(i)->DemandList);
            } else if (IsLinkCategory(c)) {
                const TLink* l = net.LinkAt(c, i);
                d << name + " ends=" + (l->FromNode ? l->FromNode->ID : "<none>") + "," +
                         (l->ToNode ? l->ToNode->ID : "<none>");
                for (const TMapVertex* v = l->Vertices; v; v = v->Next)
                    d << name + " vertex=" + Bits(v->X) + "," + Bits(v->Y);
                list(name + " props", l->PropValues);
            } else if (c == ocLabel) {
                const TMapLabel* l = net.LabelAt(i);
                d << name + QString(" xy=%1,%2 anchor=%3 font=%4,%5,%6,%7 meter=%8,%9")
                                .arg(Bits(l->X), Bits(l->Y), l->AnchorNode ? l->AnchorNode->ID : "<none>",
                                     l->FontFace)
                                .arg(l->FontPoints)
                                .arg(l->Bold)
                                .arg(l->Italic)
                                .arg(l->MeterKind)
                                .arg(l->MeterTarget);
            } else if (c == ocPattern) {
                d << name + " comment=" + net.PatternAt(i)->Comment;
                list(name + " factors", net.PatternAt(i)->Factors);
            } else {
                const TCurve* k = net.CurveAt(i);
                d << name + " comment=" + k->Comment + " kind=" + k->CurveKind;
                list(name + " x", k->XValues);
                list(name + " y", k->YValues);
            }
        }
    }
    list("simple", net.SimpleControlText);
    list("rules", net.RuleText);
    d << "extent=" + Bits(double(MapExtent.MinX)) + "," + Bits(double(MapExtent.MinY)) + "," +
             Bits(double(MapExtent.MaxX)) + "," + Bits(double(MapExtent.MaxY)) +
             " units=" + QString::number(MapExtent.UnitsKind);
    d << "backdrop=" + MapBackdrop.ImageFile + "," + Bits(double(MapBackdrop.ShiftX)) + "," +
             Bits(double(MapBackdrop.ShiftY));
    const TMapDisplaySettings& s = DisplaySettings;
    QString flags;
    for (bool b : {s.ShowNodeIDs, s.ShowNodeValues, s.ScaleNodesByValue, s.OutlineNodes, s.ShowLinkIDs,
                   s.ShowLinkValues, s.ScaleLinksByValue, s.ShowJunctions, s.ShowTanks, s.ShowPumps,
                   s.ShowValves, s.ShowEmitters, s.ShowSources, s.ShowLabels, s.TransparentLabels,
                   s.TransparentNotation})
        flags += b ? '1' : '0';
    d << "display flags=" + flags;
    d << QString("display sizes=%1,%2,%3,%4,%5,%6,%7,%8,%9")
             .arg(s.NodeRadius)
             .arg(s.LinkWidth)
             .arg(s.FlowArrowKind)
             .arg(s.FlowArrowLength)
             .arg(s.BackgroundIndex)
             .arg(s.NotationMinZoom)
             .arg(s.LabelMinZoom)
             .arg(s.SymbolMinZoom)
             .arg(s.ArrowMinZoom);
    for (int i = 0; i < CLASS_COLORS; ++i)
        d << QString("colors[%1]=%2,%3").arg(i).arg(NodeClassColors[i]).arg(LinkClassColors[i]);
    for (const TCalibData& c : CalibNodeFiles) d << "calib node=" + c.CalibPath;
    for (const TCalibData& c : CalibLinkFiles) d << "calib link=" + c.CalibPath;
    d << "idstep=" + QString::number(IdStep);
    for (const QString& p : IdPrefixes) d << "prefix=" + p;
    for (int c = ocJunction; c <= ocValve; ++c) list(QString("defaults %1").arg(c), DefaultProps[c].PropValues);
    for (int v = 1; v <= 7; ++v)
        for (float b : NodeScales[v].Breaks) d << QString("node break %1=").arg(v) + Bits(b);
    for (int v = 2; v <= 11; ++v)
        for (float b : LinkScales[v].Breaks) d << QString("link break %1=").arg(v) + Bits(b);
    const TPageLayout& p = PageLayout;
    d << "margins=" + Bits(p.LMargin) + "," + Bits(p.TMargin) + "," + Bits(p.RMargin) + "," + Bits(p.BMargin);
    d << QString("header=%1,%2,%3 footer=%4,%5,%6 pages=%7 title=%8 orientation=%9")
             .arg(p.HeaderText)
             .arg(p.HeaderAlignment)
             .arg(p.HeaderEnabled)
             .arg(p.FooterText)
             .arg(p.FooterAlignment)
             .arg(p.FooterEnabled)
             .arg(p.PageNumbers)
             .arg(p.TitleAsHeader)
             .arg(p.Orientation);
    return d;
}

// Compares two dumps line by line so that a failure names the first value
// that differs.
bool SameDump(const QStringList& a, const QStringList& b, QString& difference) {
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            difference = "before: " + a[i] + "\nafter:  " + b[i];
            return false;
        }
    if (a.size() != b.size()) {
        difference = QString("%1 lines before, %2 after").arg(a.size()).arg(b.size());
        return false;
    }
    return true;
}

bool ModelIsEmpty() {
    for (int c = ocJunction; c <= ocCurve; ++c)
        if (ProjectNet.Count(c) != 0) return false;
    return ProjectNet.SimpleControlText.isEmpty() && ProjectNet.RuleText.isEmpty() &&
           ProjectNet.Options.Title.isEmpty() && ProjectNet.Options.Notes.isEmpty();
}

// ------------------------------------------------------------------------
// The small project, built in the model and, independently, byte by byte.

TJunc* AddJunction(const QString& id, float x, float y) {
    auto node = NewNodeObject(ocJunction);
    node->X = x;
    node->Y = y;
    auto* raw = static_cast<TJunc*>(node.get());
    ProjectNet.AddObject(ocJunction, id, std::move(node));
    return raw;
}

TNode* AddNode(int category, const QString& id, float x, float y) {
    auto node = NewNodeObject(category);
    node->X = x;
    node->Y = y;
    TNode* raw = node.get();
    ProjectNet.AddObject(category, id, std::move(node));
    return raw;
}

TLink* AddLink(int category, const QString& id, TNode* from, TNode* to) {
    auto link = NewLinkObject(category);
    link->FromNode = from;
    link->ToNode = to;
    TLink* raw = link.get();
    ProjectNet.AddObject(category, id, std::move(link));
    return raw;
}

QStringList Slots(int n, std::initializer_list<std::pair<int, const char*>> values) {
    QStringList list;
    for (int i = 0; i < n; ++i) list << QString();
    for (const auto& [i, v] : values) list[i] = v;
    return list;
}

void BuildTinyProject() {
    PrepareProject();
    TNetwork& net = ProjectNet;
    net.Options.Title = "Tiny";
    net.Options.Notes = QStringList{"n1"};
    net.Options.PropValues = Slots(OPTION_SLOTS, {{opt::FlowUnits, "LPS"}, {opt::Headloss, "H-W"}});
    AutoLength = true;

    auto pattern = std::make_unique<TPattern>();
    pattern->Factors = QStringList{"1.0", "0.5"};
    net.AddObject(ocPattern, "P1", std::move(pattern));
    auto curve = std::make_unique<TCurve>();
    curve->Comment = "pump";
    curve->XValues = QStringList{"1"};
    curve->YValues = QStringList{"2"};
    net.AddObject(ocCurve, "C1", std::move(curve));

    TJunc* j1 = AddJunction("J1", 0.1f, -2.5f);
    j1->PropValues = Slots(PROP_SLOTS, {{2, "10"}, {3, "1.5"}});
    j1->DemandList = QStringList{MakeDemandEntry("1.5", "P1", "Domestic")};
    TNode* r1 = AddNode(ocReservoir, "R1", NO_VALUE, NO_VALUE);
    r1->PropValues = Slots(PROP_SLOTS, {{2, "100"}});
    TLink* l1 = AddLink(ocPipe, "L1", j1, r1);
    l1->PropValues = Slots(PROP_SLOTS, {{2, "1000"}});
    l1->AddVertex(1.0e10f, 0.0f);
    TLink* pu1 = AddLink(ocPump, "PU1", nullptr, r1);
    pu1->PropValues = Slots(PROP_SLOTS, {});

    net.SimpleControlText = QStringList{"LINK L1 OPEN AT TIME 1"};
    auto label = std::make_unique<TMapLabel>();
    label->X = 12.5f;
    label->Y = 0.25f;
    label->AnchorNode = j1;
    label->Bold = true;
    label->MeterKind = 1;
    label->MeterTarget = "J1";
    net.AddObject(ocLabel, "Lbl", std::move(label));

    MapExtent.MinX = 1.0e-10;
    MapExtent.MinY = -0.001;
    MapExtent.MaxX = 1.0e10;
    MapExtent.MaxY = 0.3;
    MapExtent.UnitsKind = 1;
    MapBackdrop.ImageFile = "back.bmp";
    MapBackdrop.ShiftX = DBL_MIN;
    MapBackdrop.ShiftY = 0.0;

    CalibNodeFiles[1].CalibPath = "head.dat";
    IdStep = 5;
    IdPrefixes = {"J", "R", "", "", "", "", "", "", "", ""};
    for (int c = ocJunction; c <= ocValve; ++c) DefaultProps[c].PropValues = Slots(OPTION_SLOTS, {});
    DefaultProps[ocPipe].PropValues[2] = "1000";
    for (int v = 1; v <= 7; ++v) NodeScales[v].Breaks = {1.0f, 1.0f, 1.0f, 1.0f};
    NodeScales[6].Breaks = {0.0f, 0.1f, 12.5f, -3.75f};
    for (int v = 2; v <= 11; ++v) LinkScales[v].Breaks = {1.0f, 1.0f, 1.0f, 1.0f};
    LinkScales[2].Breaks = {2.2f, 0.5f, 1.5f, 10000.0f};
    PageLayout.BMargin = 0.5f;
    PageLayout.HeaderText = "Tiny";
}

// Variations of the hand-built file, for the refusal tests.
struct TFixtureVariant {
    int Version = 20008;
    const char* JunctionId = "J1";
    const char* ReservoirId = "R1";
    const char* ReservoirX = "00 00 00 00 00 F9 02 95 20 C0";  // NO_VALUE
    bool CurveYMissing = false;
    int MapUnits = 1;
    const char* QualityStep = "";
    const char* Options37 = nullptr;  // a 37th option string
};

// The file of BuildTinyProject, written out by hand: each item's tag and
// payload, every extended number as its ten bytes.
QByteArray TinyFixture(const TFixtureVariant& v = TFixtureVariant()) {
    QByteArray b;
    auto H = [&b](const char* hex) { b += Hex(hex); };
    auto S = [&b](const QByteArray& text) {
        b += char(6);
        b += char(text.size());
        b += text;
    };
    auto Strings = [&](int n, std::initializer_list<std::pair<int, const char*>> values) {
        b += char(2);
        b += char(n);
        for (int i = 0; i < n; ++i) {
            QByteArray text;
            for (const auto& [at, value] : values)
                if (at == i) text = value;
            S(text);
        }
    };
    const char* one = "05 00 00 00 00 00 00 00 80 FF 3F";

    S("<AQUORA2>");
    if (v.Version == 20008) H("03 28 4E");
    else if (v.Version == 20005) H("03 25 4E");
    else if (v.Version == 20004) H("03 24 4E");
    else if (v.Version == 20009) H("03 29 4E");
    H("02 01 02 01 02 00 02 01 02 01 02 00 02 01 02 01 02 01 02 02");  // counts
    S("Tiny");
    H("01"), S("n1"), H("00");
    if (v.Options37) {
        b += char(2);
        b += char(37);
        for (int i = 0; i < 36; ++i) S(i == 0 ? "LPS" : i == 1 ? "H-W" : i == 25 ? v.QualityStep : "");
        S(v.Options37);
    } else {
        Strings(36, {{0, "LPS"}, {1, "H-W"}, {25, v.QualityStep}});
    }
    H("09");  // AutoLength

    H("02 01"), S("P1"), S(""), H("01"), S("1.0"), S("0.5"), H("00");
    H("02 01"), S("C1"), S("pump"), S("PUMP"), H("01"), S("1"), H("00"), H("01");
    if (!v.CurveYMissing) S("2");
    H("00");

    H("02 01"), S(v.JunctionId);
    H("05 00 00 00 00 00 CD CC CC FB 3F");  // 0.1f
    H("05 00 00 00 00 00 00 00 A0 00 C0");  // -2.5
    Strings(26, {{2, "10"}, {3, "1.5"}});
    H("01"), S("1.5\rP1\rDomestic"), H("00");
    H("02 01"), S(v.ReservoirId);
    H("05"), H(v.ReservoirX);
    H("05 00 00 00 00 00 F9 02 95 20 C0");  // NO_VALUE
    Strings(26, {{2, "100"}});
    H("02 00");  // tanks

    H("02 01"), S("L1"), S("J1"), S("R1");
    H("02 01 05 00 00 00 00 00 F9 02 95 20 40 05 00 00 00 00 00 00 00 00 00 00");  // (1e10, 0)
    Strings(26, {{2, "1000"}});
    H("02 01"), S("PU1"), S(""), S("R1"), H("02 00");
    Strings(26, {});
    H("02 00");  // valves

    H("01"), S("LINK L1 OPEN AT TIME 1"), H("00"), H("01 00");

    H("02 01"), S("Lbl");
    H("05 00 00 00 00 00 00 00 C8 02 40");  // 12.5
    H("05 00 00 00 00 00 00 00 80 FD 3F");  // 0.25
    S("J1"), S("Arial"), H("02 0A 09 08 02 01"), S("J1");

    H("05 00 D8 ED BD CE FE E6 DB DD 3F");  // 1e-10
    H("05 00 E0 4F 8D 97 6E 12 83 F5 BF");  // -0.001
    H("05 00 00 00 00 00 F9 02 95 20 40");  // 1e10
    H("05 00 98 99 99 99 99 99 99 FD 3F");  // 0.3
    b += char(2);
    b += char(v.MapUnits);
    S("back.bmp");
    H("05 00 00 00 00 00 00 00 80 01 3C");  // the smallest normal double
    H("05 00 00 00 00 00 00 00 00 00 00");  // 0

    H("08 08 08 08 08 08 08 09 09 09 09 09 09 09 09 08");
    H("02 04 02 01 02 00 02 02 02 04 02 64 02 64 02 64 02 64");
    for (int k = 0; k < 2; ++k)
        H("02 05 04 FF FF FF 00 04 FF FF 00 00 04 00 FF 00 00 04 00 00 FF 00 03 FF 00");
    S(""), S("head.dat"), S(""), S(""), S(""), S(""), S("");

    H("02 05");
    b += char(2);
    b += char(10);
    S("J"), S("R");
    for (int i = 0; i < 8; ++i) S("");
    for (int c = 0; c < 6; ++c) Strings(36, {{2, c == 3 ? "1000" : ""}});

    for (int var = 1; var <= 7; ++var) {
        if (var == 6) {
            H("05 00 00 00 00 00 00 00 00 00 00");  // 0
            H("05 00 00 00 00 00 CD CC CC FB 3F");  // 0.1f
            H("05 00 00 00 00 00 00 00 C8 02 40");  // 12.5
            H("05 00 00 00 00 00 00 00 F0 00 C0");  // -3.75
        } else {
            for (int k = 0; k < 4; ++k) H(one);
        }
    }
    for (int var = 2; var <= 11; ++var) {
        if (var == 2) {
            H("05 00 00 00 00 00 CD CC 8C 00 40");  // 2.2f
            H("05 00 00 00 00 00 00 00 80 FE 3F");  // 0.5
            H("05 00 00 00 00 00 00 00 C0 FF 3F");  // 1.5
            H("05 00 00 00 00 00 00 40 9C 0C 40");  // 10000
        } else {
            for (int k = 0; k < 4; ++k) H(one);
        }
    }

    H(one), H("05 00 00 00 00 00 00 00 C0 FF 3F"), H(one), H("05 00 00 00 00 00 00 00 80 FE 3F");
    S("Tiny"), H("02 02 09"), S("AQUORA 2"), H("02 00 09 02 06 09 02 00");
    H("02 FF");
    return b;
}

// Records the progress too.
class TFeedback : public TRecordingFeedback {
public:
    void ShowProgress(int percent) override { Progress << percent; }
    QList<int> Progress;
};

}  // namespace

class FileIoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(UseDecimalCommaLocale());
        Folder = new QTemporaryDir;
        QVERIFY(Folder->isValid());
        SetSettingsFileName(FilePath("aquora2.ini"));
    }
    void cleanupTestCase() {
        PrepareProject();
        delete Folder;
    }
    void init() {
        QFile::remove(SettingsFileName());
        Preferences = TPreferences();
        PrepareProject();
    }

    // --------------------------------------------------------------------
    // Extended numbers

    void extendedEncodingOfChosenValues_data() {
        // Expected bytes worked out by hand: significand with its integer
        // bit, exponent biased by 16383, sign on top, little-endian.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("bytes");
        QTest::newRow("zero") << 0.0 << "00 00 00 00 00 00 00 00 00 00";
        QTest::newRow("negative zero") << -0.0 << "00 00 00 00 00 00 00 00 00 80";
        QTest::newRow("one") << 1.0 << "00 00 00 00 00 00 00 80 FF 3F";
        QTest::newRow("-2.5") << -2.5 << "00 00 00 00 00 00 00 A0 00 C0";
        QTest::newRow("1e10") << 1.0e10 << "00 00 00 00 00 F9 02 95 20 40";
        QTest::newRow("NO_VALUE") << double(NO_VALUE) << "00 00 00 00 00 F9 02 95 20 C0";
        QTest::newRow("1e-10") << 1.0e-10 << "00 D8 ED BD CE FE E6 DB DD 3F";
        QTest::newRow("0.1") << 0.1 << "00 D0 CC CC CC CC CC CC FB 3F";
        QTest::newRow("0.1f widened") << double(0.1f) << "00 00 00 00 00 CD CC CC FB 3F";
        QTest::newRow("-0.001") << -0.001 << "00 E0 4F 8D 97 6E 12 83 F5 BF";
        QTest::newRow("smallest normal") << DBL_MIN << "00 00 00 00 00 00 00 80 01 3C";
        QTest::newRow("1e-30") << 1.0e-30 << "00 00 15 5E F7 5F 42 A2 9B 3F";
        QTest::newRow("largest double") << DBL_MAX << "00 F8 FF FF FF FF FF FF FE 43";
        QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min()
                                            << "00 00 00 00 00 00 00 80 CD 3B";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity()
                                  << "00 00 00 00 00 00 00 80 FF 7F";
    }
    void extendedEncodingOfChosenValues() {
        QFETCH(double, value);
        QFETCH(QString, bytes);
        const TExtendedBytes e = EncodeExtended(value);
        const QByteArray got(reinterpret_cast<const char*>(e.data()), 10);
        QCOMPARE(HexText(got), bytes);
        const double back = DecodeExtended(e.data());
        QCOMPARE(Bits(back), Bits(value));
    }

    void extendedRoundTripIsExactForEveryDouble() {
        std::mt19937_64 rng(7);
        int checked = 0;
        for (int i = 0; i < 200000; ++i) {
            std::uint64_t bits = rng();
            if (i % 4 == 1) bits &= 0x800FFFFFFFFFFFFFull;  // subnormals
            const double value = std::bit_cast<double>(bits);
            if (std::isnan(value)) continue;
            const TExtendedBytes e = EncodeExtended(value);
            if (std::bit_cast<std::uint64_t>(DecodeExtended(e.data())) != bits)
                QFAIL(qPrintable("not exact: " + Bits(value)));
            ++checked;
        }
        QVERIFY(checked > 190000);
        const TExtendedBytes nan = EncodeExtended(std::numeric_limits<double>::quiet_NaN());
        QVERIFY(std::isnan(DecodeExtended(nan.data())));
    }

    void extendedMatchesTheProcessorFormatWhereItHasOne() {
        if constexpr (std::numeric_limits<long double>::digits != 64 ||
                      std::numeric_limits<long double>::max_exponent != 16384) {
            QSKIP("long double is not the 80-bit format here");
        } else {
            std::mt19937_64 rng(11);
            for (int i = 0; i < 100000; ++i) {
                // Doubles widened by the processor.
                const double value = std::bit_cast<double>(rng());
                if (std::isnan(value)) continue;
                const long double wide = value;
                unsigned char raw[sizeof(long double)] = {};
                std::memcpy(raw, &wide, sizeof wide);
                const TExtendedBytes e = EncodeExtended(value);
                if (std::memcmp(raw, e.data(), 10) != 0) QFAIL(qPrintable("encoding differs: " + Bits(value)));

                // Normal extended numbers of every exponent narrowed by the
                // processor (round to nearest, ties to even).
                unsigned char ext[16] = {};
                const std::uint64_t m = rng() | (std::uint64_t{1} << 63);
                std::memcpy(ext, &m, 8);
                const unsigned exponent = 1 + static_cast<unsigned>(rng() % 0x7FFE);
                const unsigned top = exponent | ((rng() & 1) << 15);
                ext[8] = static_cast<unsigned char>(top);
                ext[9] = static_cast<unsigned char>(top >> 8);
                long double x = 0;
                std::memcpy(&x, ext, 10);
                const double narrowed = static_cast<double>(x);
                if (Bits(narrowed) != Bits(DecodeExtended(ext)))
                    QFAIL(qPrintable("decoding differs for " + HexText(QByteArray((const char*)ext, 10))));
            }
        }
    }

    void extendedDecodingRoundsToNearestEven_data() {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<double>("value");
        const double ulp = std::ldexp(1.0, -52);
        const double tiny = std::numeric_limits<double>::denorm_min();
        // 1 + half an ulp: a tie, kept at the even 1.
        QTest::newRow("tie to even down") << "00 04 00 00 00 00 00 80 FF 3F" << 1.0;
        QTest::newRow("above the tie") << "01 04 00 00 00 00 00 80 FF 3F" << 1.0 + ulp;
        QTest::newRow("below the tie") << "FF 03 00 00 00 00 00 80 FF 3F" << 1.0;
        // 1 + 1.5 ulp: a tie between 1 + ulp (odd) and 1 + 2 ulp (even).
        QTest::newRow("tie to even up") << "00 0C 00 00 00 00 00 80 FF 3F" << 1.0 + 2 * ulp;
        QTest::newRow("carry into the exponent") << "00 FC FF FF FF FF FF FF FF 3F" << 2.0;
        QTest::newRow("negative") << "01 04 00 00 00 00 00 80 FF BF" << -(1.0 + ulp);
        QTest::newRow("beyond the double range") << "00 00 00 00 00 00 00 80 FF 43"
                                                 << std::numeric_limits<double>::infinity();
        // The largest double plus half an ulp: a tie whose even side is
        // the next power of two, out of range.
        QTest::newRow("rounds up to infinity") << "00 FC FF FF FF FF FF FF FE 43"
                                               << std::numeric_limits<double>::infinity();
        QTest::newRow("just below that") << "FF FB FF FF FF FF FF FF FE 43" << DBL_MAX;
        // 1.5 and 2.5 times the smallest subnormal: ties to 2 both times.
        QTest::newRow("subnormal tie up") << "00 00 00 00 00 00 00 C0 CD 3B" << 2 * tiny;
        QTest::newRow("subnormal tie down") << "00 00 00 00 00 00 00 A0 CE 3B" << 2 * tiny;
        QTest::newRow("half the smallest subnormal") << "00 00 00 00 00 00 00 80 CC 3B" << 0.0;
        QTest::newRow("a little more than half") << "01 00 00 00 00 00 00 80 CC 3B" << tiny;
        QTest::newRow("far below") << "00 00 00 00 00 00 00 80 00 30" << 0.0;
        QTest::newRow("rounds up to the smallest normal") << "00 FC FF FF FF FF FF FF 00 3C" << DBL_MIN;
        QTest::newRow("extended denormal") << "01 00 00 00 00 00 00 00 00 00" << 0.0;
        // An integer bit left clear still has the value its bits give.
        QTest::newRow("unnormal") << "00 00 00 00 00 00 00 40 00 40" << 1.0;
    }
    void extendedDecodingRoundsToNearestEven() {
        QFETCH(QString, bytes);
        QFETCH(double, value);
        const QByteArray raw = Hex(qPrintable(bytes));
        QCOMPARE(Bits(DecodeExtended(reinterpret_cast<const unsigned char*>(raw.constData()))), Bits(value));
    }

    // --------------------------------------------------------------------
    // Tagged values

    void integersUseTheSmallestTag_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("bytes");
        QTest::newRow("127") << 127 << "02 7F";
        QTest::newRow("-128") << -128 << "02 80";
        QTest::newRow("128") << 128 << "03 80 00";
        QTest::newRow("-129") << -129 << "03 7F FF";
        QTest::newRow("32767") << 32767 << "03 FF 7F";
        QTest::newRow("-32768") << -32768 << "03 00 80";
        QTest::newRow("40000") << 40000 << "04 40 9C 00 00";
        QTest::newRow("-1") << -1 << "02 FF";
        QTest::newRow("most negative") << int(INT32_MIN) << "04 00 00 00 80";
    }
    void integersUseTheSmallestTag() {
        QFETCH(int, value);
        QFETCH(QString, bytes);
        TTaggedWriter w;
        w.WriteInteger(value);
        QCOMPARE(HexText(w.Bytes()), bytes);
        TTaggedReader r(w.Bytes());
        QCOMPARE(r.ReadInteger(), value);
    }

    void stringsOfFewerThan256BytesUseTheShortTag() {
        TTaggedWriter w;
        w.WriteString(QString(255, 'a'));
        w.WriteString(QString(256, 'b'));
        w.WriteString(QString());
        w.WriteString(QString::fromUtf8("é"));  // two bytes of UTF-8
        const QByteArray& b = w.Bytes();
        QCOMPARE(HexText(b.left(2)), QString("06 FF"));
        QCOMPARE(HexText(b.mid(257, 5)), QString("0C 00 01 00 00"));
        QCOMPARE(HexText(b.mid(257 + 5 + 256)), QString("06 00 06 02 C3 A9"));
        TTaggedReader r(b);
        QCOMPARE(r.ReadString(), QString(255, 'a'));
        QCOMPARE(r.ReadString(), QString(256, 'b'));
        QCOMPARE(r.ReadString(), QString());
        QCOMPARE(r.ReadString(), QString::fromUtf8("é"));
    }

    void readerTakesEveryTagTheFormatAllows() {
        // A float given as an integer, booleans from any tag, a long string,
        // a Latin-1 string from another program, and a longer array than the
        // target.
        const QByteArray b = Hex("02 F9 03 10 27 09 08 02 0C 03 00 00 00 61 62 63 06 02 E9 74"
                                 "02 03 06 01 78 06 01 79 06 01 7A");
        TTaggedReader r(b);
        QCOMPARE(r.ReadFloat(), -7.0);
        QCOMPARE(r.ReadFloat(), 10000.0);
        QCOMPARE(r.ReadBoolean(), true);
        QCOMPARE(r.ReadBoolean(), false);
        QCOMPARE(r.ReadBoolean(), false);  // tag 2 is not true
        QCOMPARE(r.ReadString(), QString("abc"));
        QCOMPARE(r.ReadString(), QString::fromLatin1("\xe9t"));
        QStringList two{"", ""};
        QCOMPARE(r.ReadStringArray(two), 3);
        QCOMPARE(two, (QStringList{"x", "y"}));
        QCOMPARE(r.Position(), b.size());
    }

    void readerRefusesMismatchesAndShortData_data() {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<int>("kind");  // 0 integer, 1 float, 2 string, 3 list
        QTest::newRow("string for an integer") << "06 00" << 0;
        QTest::newRow("float for an integer") << "05 00 00 00 00 00 00 00 80 FF 3F" << 0;
        QTest::newRow("short integer") << "03 01" << 0;
        QTest::newRow("no data") << "" << 0;
        QTest::newRow("short float") << "05 00 00 00 00 00 00 00 80" << 1;
        QTest::newRow("infinite float") << "05 00 00 00 00 00 00 00 80 FF 7F" << 1;
        QTest::newRow("NaN float") << "05 00 00 00 00 00 00 00 C0 FF 7F" << 1;
        QTest::newRow("float too large") << "05 00 00 00 00 00 00 00 80 FF 47" << 1;
        QTest::newRow("string past the end") << "06 05 61 62" << 2;
        QTest::newRow("long string past the end") << "0C FF FF FF 7F 61" << 2;
        QTest::newRow("negative length") << "0C FF FF FF FF 61" << 2;
        QTest::newRow("integer for a string") << "02 01" << 2;
        QTest::newRow("list without start") << "06 00 00" << 3;
        QTest::newRow("list without end") << "01 06 01 61" << 3;
        QTest::newRow("integer in a list") << "01 02 01 00" << 3;
    }
    void readerRefusesMismatchesAndShortData() {
        QFETCH(QString, bytes);
        QFETCH(int, kind);
        const QByteArray b = Hex(qPrintable(bytes));
        TTaggedReader r(b);
        bool refused = false;
        try {
            switch (kind) {
                case 0: r.ReadInteger(); break;
                case 1: r.ReadFloat(); break;
                case 2: r.ReadString(); break;
                default: r.ReadList(); break;
            }
        } catch (const EProjectFormat&) {
            refused = true;
        }
        QVERIFY(refused);
    }

    void singlePrecisionValuesRefuseNumbersBeyondTheirRange() {
        const TExtendedBytes big = EncodeExtended(1.0e39);
        QByteArray b("\x05", 1);
        b.append(reinterpret_cast<const char*>(big.data()), 10);
        TTaggedReader r(b);
        QVERIFY_THROWS_EXCEPTION(EProjectFormat, r.ReadSingle());
    }

    // --------------------------------------------------------------------
    // The layout of a small project

    void tinyProjectIsWrittenByteForByte() {
        BuildTinyProject();
        const QByteArray expected = TinyFixture();
        const QByteArray written = ProjectFileBytes();
        // Find the first byte that differs, to point at the item.
        qsizetype at = 0;
        while (at < expected.size() && at < written.size() && expected[at] == written[at]) ++at;
        if (at < expected.size() || at < written.size())
            QFAIL(qPrintable(QString("differs at byte %1 of %2/%3: expected %4, written %5")
                                 .arg(at)
                                 .arg(expected.size())
                                 .arg(written.size())
                                 .arg(HexText(expected.mid(at, 12)), HexText(written.mid(at, 12)))));
    }

    void tinyProjectFixtureReadsIntoTheModel() {
        const QString file = FilePath("tiny.net");
        QVERIFY(WriteBytes(file, TinyFixture()));
        TFeedback ui;
        QCOMPARE(OpenProjectOrInput(file, &ui), orProjectFile);
        QVERIFY(ui.Errors.isEmpty());
        QCOMPARE(ui.Statuses.value(0), QString("Reading input file..."));
        QCOMPARE(ui.Statuses.last(), QString());
        QVERIFY(!ui.Progress.isEmpty());
        for (int i = 1; i < ui.Progress.size(); ++i) QVERIFY(ui.Progress[i] > ui.Progress[i - 1]);

        const TNetwork& net = ProjectNet;
        QCOMPARE(net.Options.Title, QString("Tiny"));
        QCOMPARE(net.Options.Notes, QStringList{"n1"});
        QCOMPARE(net.Options.PropValues[opt::Headloss], QString("H-W"));
        QCOMPARE(net.Options.PropValues[opt::Viscosity], QString());
        QVERIFY(AutoLength);
        QCOMPARE(net.Count(ocJunction), 1);
        const TJunc* j1 = net.JuncAt(0);
        QCOMPARE(j1->ID, QString("J1"));
        QCOMPARE(j1->X, 0.1f);
        QCOMPARE(j1->Y, -2.5f);
        QCOMPARE(j1->PropValues[slot::JuncDemand], QString("1.5"));
        QCOMPARE(j1->DemandList, QStringList{"1.5\rP1\rDomestic"});
        const TNode* r1 = net.NodeAt(ocReservoir, 0);
        QVERIFY(!r1->HasCoords());
        QCOMPARE(r1->X, NO_VALUE);
        QCOMPARE(net.Count(ocTank), 0);
        const TLink* l1 = net.LinkAt(ocPipe, 0);
        QVERIFY(l1->FromNode == j1);
        QVERIFY(l1->ToNode == r1);
        QCOMPARE(l1->CountVertices(), 1);
        QCOMPARE(l1->Vertices->X, 1.0e10f);
        QCOMPARE(l1->PropValues[slot::PipeLength], QString("1000"));
        const TLink* pu1 = net.LinkAt(ocPump, 0);
        QVERIFY(pu1->FromNode == nullptr);
        QVERIFY(pu1->ToNode == r1);
        QCOMPARE(net.PatternAt(0)->Factors, (QStringList{"1.0", "0.5"}));
        QCOMPARE(net.CurveAt(0)->CurveKind, QString("PUMP"));
        QCOMPARE(net.CurveAt(0)->Comment, QString("pump"));
        QCOMPARE(net.SimpleControlText, QStringList{"LINK L1 OPEN AT TIME 1"});
        const TMapLabel* label = net.LabelAt(0);
        QCOMPARE(net.IdAt(ocLabel, 0), QString("Lbl"));
        QVERIFY(label->AnchorNode == j1);
        QVERIFY(label->Bold && !label->Italic);
        QCOMPARE(label->MeterKind, 1);
        QCOMPARE(Bits(double(MapExtent.MinX)), Bits(1.0e-10));
        QCOMPARE(Bits(double(MapExtent.MinY)), Bits(-0.001));
        QCOMPARE(Bits(double(MapExtent.MaxY)), Bits(0.3));
        QCOMPARE(int(MapExtent.UnitsKind), 1);
        QCOMPARE(double(MapBackdrop.ShiftX), DBL_MIN);
        QCOMPARE(CalibNodeFiles[1].CalibPath, QString("head.dat"));
        QCOMPARE(IdStep, 5);
        QCOMPARE(IdPrefixes[ocReservoir], QString("R"));
        QCOMPARE(DefaultProps[ocPipe].PropValues[2], QString("1000"));
        QCOMPARE(DefaultProps[ocJunction].PropValues[2], QString());
        QCOMPARE(NodeScales[6].Breaks[3], -3.75f);
        QCOMPARE(LinkScales[2].Breaks[0], 2.2f);
        QCOMPARE(PageLayout.BMargin, 0.5f);
        QCOMPARE(PageLayout.PageNumbers, 6);
        // Opened projects start with their first items current and unchanged.
        QCOMPARE(CurrentIndex[ocJunction], 0);
        QCOMPARE(CurrentIndex[ocTank], -1);
        QVERIFY(!ProjectModified);
        QCOMPARE(UnitBase, ubSI);
        QVERIFY(!QFileInfo::exists(FilePath("tiny.bak")));
    }

    void acceptedVersions_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("opens");
        QTest::newRow("20005, the oldest") << 20005 << true;
        QTest::newRow("20008, the current") << 20008 << true;
        QTest::newRow("20004") << 20004 << false;
        QTest::newRow("20009") << 20009 << false;
    }
    void acceptedVersions() {
        QFETCH(int, version);
        QFETCH(bool, opens);
        TFixtureVariant v;
        v.Version = version;
        const QString file = FilePath("version.net");
        QVERIFY(WriteBytes(file, TinyFixture(v)));
        TFeedback ui;
        const TOpenResult result = OpenProjectOrInput(file, &ui);
        if (opens) {
            QCOMPARE(result, orProjectFile);
            QCOMPARE(ProjectNet.Count(ocJunction), 1);
        } else {
            // Not a project file, and not an input file either.
            QCOMPARE(LastProjectReadError(), QString(InvalidFormatText));
            QCOMPARE(result, orFailed);
            QCOMPARE(ui.Errors, QStringList{NotInputFileText(file)});
            QVERIFY(ModelIsEmpty());
        }
    }

    void legacyQualityStepInMinutes_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("opened");
        QTest::newRow("5 minutes") << "5" << "0:05 ";
        QTest::newRow("90 minutes") << "90" << "1:30 ";
        QTest::newRow("fraction of a minute") << "2.5" << "0:02 ";
        QTest::newRow("already a clock time") << "0:05" << "0:05";
        QTest::newRow("an hour is not minutes") << "1" << "1";
        QTest::newRow("hours and minutes stay") << "2:00" << "2:00";
        QTest::newRow("empty") << "" << "";
    }
    void legacyQualityStepInMinutes() {
        QFETCH(QString, stored);
        QFETCH(QString, opened);
        TFixtureVariant v;
        const QByteArray text = stored.toLatin1();
        v.QualityStep = text.constData();
        const QString file = FilePath("qstep.net");
        QVERIFY(WriteBytes(file, TinyFixture(v)));
        QCOMPARE(ReadProjectFile(file), prSuccess);
        QCOMPARE(ProjectNet.Options.PropValues[opt::QualStep], opened);
    }

    void ruleTimeStepTravelsAsAnExtraOptionString() {
        BuildTinyProject();
        ProjectNet.Options.RuleStep = "0:10";
        TFixtureVariant v;
        v.Options37 = "0:10";
        QCOMPARE(HexText(ProjectFileBytes()), HexText(TinyFixture(v)));
        const QString file = FilePath("rulestep.net");
        QVERIFY(WriteBytes(file, TinyFixture(v)));
        QCOMPARE(ReadProjectFile(file), prSuccess);
        QCOMPARE(ProjectNet.Options.RuleStep, QString("0:10"));
        QCOMPARE(ProjectNet.Options.PropValues.size(), OPTION_SLOTS);
        // Without one the array has its 36 strings and the step stays empty.
        QVERIFY(WriteBytes(file, TinyFixture()));
        QCOMPARE(ReadProjectFile(file), prSuccess);
        QCOMPARE(ProjectNet.Options.RuleStep, QString());
    }

    // --------------------------------------------------------------------
    // Whole projects

    void exampleNetworksSurviveSaveAndReopen_data() {
        QTest::addColumn<QString>("input");
        const QDir examples(AQ_EXAMPLES);
        const QStringList names = examples.entryList({"*.inp"}, QDir::Files, QDir::Name);
        QVERIFY(!names.isEmpty());
        for (const QString& name : names) QTest::newRow(qPrintable(name)) << examples.filePath(name);
        QTest::newRow("richmond") << QString(AQ_SHARED_NETWORKS "/richmond.inp");
    }
    void exampleNetworksSurviveSaveAndReopen() {
        QFETCH(QString, input);
        if (!QFileInfo::exists(input)) QSKIP("network not present");
        Preferences.AutoBackup = true;
        const QString copy = FilePath("network.inp");
        QFile::remove(copy);
        QFile::remove(FilePath("network.bak"));
        QVERIFY(QFile::copy(input, copy));
        TFeedback ui;
        QCOMPARE(OpenProjectOrInput(copy, &ui), orInputFile);
        QVERIFY(!QFileInfo::exists(FilePath("network.bak")));  // only project files are copied
        QVERIFY(ProjectNet.Count(ocJunction) > 0);
        const QStringList before = DumpModel();

        const QString file = FilePath("network.net");
        QFile::remove(file);
        QVERIFY(SaveProjectFile(file, &ui));
        PrepareProject();
        QCOMPARE(OpenProjectOrInput(file, &ui), orProjectFile);
        QVERIFY(ui.Errors.isEmpty());
        QString difference;
        QVERIFY2(SameDump(before, DumpModel(), difference), qPrintable(difference));
        // Saved again, the file is the same.
        QCOMPARE(ProjectFileBytes(), ReadFile(file));
    }

    void everyFieldSurvivesSaveAndReopen() {
        BuildTinyProject();
        TNetwork& net = ProjectNet;
        net.Options.Notes << QString(300, 'n') << QString::fromUtf8("Straße ŧ") << "";
        TNode* tank = AddNode(ocTank, "T1", -1.0e-7f, 3.0e38f);
        tank->PropValues[slot::TankMixModel] = "FIFO";
        TNode* r1 = net.NodeAt(ocReservoir, 0);
        TLink* valve = AddLink(ocValve, "V1", tank, nullptr);
        valve->AddVertex(1.0f, 2.0f);
        valve->AddVertex(-3.0f, 4.5f);
        valve->AddVertex(0.3f, 1.0e-20f);
        AddLink(ocPipe, "L2", r1, tank);
        net.RuleText = QStringList{"RULE 1", "IF TANK T1 LEVEL > 10", "THEN PUMP PU1 STATUS IS CLOSED"};
        auto label = std::make_unique<TMapLabel>();
        label->FontFace = "Courier New";
        label->FontPoints = 300;
        label->Italic = true;
        label->MeterKind = 2;
        label->MeterTarget = "L1";
        net.AddObject(ocLabel, "second label", std::move(label));
        net.Options.RuleStep = "0:02";
        MapExtent.UnitsKind = 2;
        DisplaySettings.ShowNodeIDs = true;
        DisplaySettings.OutlineNodes = true;
        DisplaySettings.ShowTanks = false;
        DisplaySettings.TransparentNotation = true;
        DisplaySettings.NodeRadius = 9;
        DisplaySettings.FlowArrowKind = 3;
        DisplaySettings.FlowArrowLength = 15;
        DisplaySettings.BackgroundIndex = 1;
        DisplaySettings.ArrowMinZoom = 10000;
        NodeClassColors = {1, 2, 3, 4, -2147483633};
        LinkClassColors = {0x123456, 0, 255, 256, 65536};
        CalibLinkFiles[2].CalibPath = QString(280, 'c') + ".dat";
        IdStep = 40000;
        IdPrefixes[ocControl] = "K";
        DefaultProps[ocValve].PropValues[35] = "last";
        PageLayout.HeaderAlignment = 1;
        PageLayout.FooterEnabled = false;
        PageLayout.PageNumbers = 0;
        PageLayout.TitleAsHeader = false;
        PageLayout.Orientation = 1;
        const QStringList before = DumpModel();

        const QString file = FilePath("every.net");
        QCOMPARE(WriteProjectFile(file), svSuccess);
        PrepareProject();
        QCOMPARE(ReadProjectFile(file), prSuccess);
        QString difference;
        QVERIFY2(SameDump(before, DumpModel(), difference), qPrintable(difference));
    }

    void linkWithDeletedEndNodeIsSavedWithAnEmptyId() {
        BuildTinyProject();
        ProjectNet.DeleteObjectAt(ocReservoir, 0);  // the pipe's end and the pump's end
        QVERIFY(ProjectNet.LinkAt(ocPipe, 0)->ToNode == nullptr);
        const QString file = FilePath("deleted.net");
        QCOMPARE(WriteProjectFile(file), svSuccess);
        QVERIFY(ReadFile(file).contains(Hex("06 02 4C 31 06 02 4A 31 06 00")));  // "L1", "J1", ""
        QCOMPARE(ReadProjectFile(file), prSuccess);
        const TLink* pipe = ProjectNet.LinkAt(ocPipe, 0);
        QVERIFY(pipe->FromNode == ProjectNet.NodeAt(ocJunction, 0));
        QVERIFY(pipe->ToNode == nullptr);
        QVERIFY(ProjectNet.LinkAt(ocPump, 0)->ToNode == nullptr);
    }

    void endNodesAreFoundWithoutRegardToCase() {
        QByteArray bytes = TinyFixture();
        // The pipe names its end "r1"; the reservoir is "R1".
        const QByteArray pipe = Hex("06 02 4C 31 06 02 4A 31 06 02 52 31");
        QVERIFY(bytes.contains(pipe));
        bytes.replace(pipe, Hex("06 02 4C 31 06 02 4A 31 06 02 72 31"));
        const QString file = FilePath("case.net");
        QVERIFY(WriteBytes(file, bytes));
        QCOMPARE(ReadProjectFile(file), prSuccess);
        QVERIFY(ProjectNet.LinkAt(ocPipe, 0)->ToNode == ProjectNet.NodeAt(ocReservoir, 0));
    }

    // --------------------------------------------------------------------
    // Bad files

    void truncatedFileIsRefusedAtEveryLength() {
        // A settings file makes the new project recognisable.
        QVERIFY(WriteText(SettingsFileName(), "[Hydraulics]\nFlow Units=GPM\n[Labels]\nIncrement=3\n"));
        const QByteArray whole = TinyFixture();
        const QString file = FilePath("cut.net");
        // An empty file is an empty input file; every other cut is refused
        // (the closing -1 is not read).
        for (qsizetype size = 1; size < whole.size() - 2; ++size) {
            QVERIFY(WriteBytes(file, whole.left(size)));
            TFeedback ui;
            if (OpenProjectOrInput(file, &ui) != orFailed) QFAIL(qPrintable(QString("opened at %1 bytes").arg(size)));
            if (ui.Errors != QStringList{NotInputFileText(file)})
                QFAIL(qPrintable(QString("message at %1 bytes: %2").arg(size).arg(ui.Errors.join('|'))));
            if (!ModelIsEmpty()) QFAIL(qPrintable(QString("objects left at %1 bytes").arg(size)));
            if (ProjectNet.Options.PropValues[opt::FlowUnits] != "GPM" || IdStep != 3 ||
                MapBackdrop.ImageFile != "" || CalibNodeFiles[1].CalibPath != "" || AutoLength ||
                DefaultProps[ocPipe].PropValues[2] != "1")
                QFAIL(qPrintable(QString("not a new project at %1 bytes").arg(size)));
        }
    }

    void corruptFilesAreRefused_data() {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("reason");
        QTest::newRow("junction ID with a blank") << 0 << "invalid ID";
        QTest::newRow("empty reservoir ID") << 1 << "invalid ID";
        QTest::newRow("node ID repeated in another list") << 2 << "duplicate ID";
        QTest::newRow("node ID repeated in another case") << 3 << "duplicate ID";
        QTest::newRow("coordinate beyond single precision") << 4 << "number out of range";
        QTest::newRow("NaN coordinate") << 5 << "number out of range";
        QTest::newRow("curve with fewer Y than X values") << 6 << "curve points";
        QTest::newRow("map units out of range") << 7 << "code out of range";
    }
    void corruptFilesAreRefused() {
        QFETCH(int, variant);
        QFETCH(QString, reason);
        TFixtureVariant v;
        switch (variant) {
            case 0: v.JunctionId = "J 1"; break;
            case 1: v.ReservoirId = ""; break;
            case 2: v.ReservoirId = "J1"; break;
            case 3: v.ReservoirId = "j1"; break;
            case 4: v.ReservoirX = "00 00 00 00 00 00 00 80 7F 40"; break;  // 2^128
            case 5: v.ReservoirX = "00 00 00 00 00 00 00 C0 FF 7F"; break;
            case 6: v.CurveYMissing = true; break;
            default: v.MapUnits = 4; break;
        }
        const QString file = FilePath("corrupt.net");
        QVERIFY(WriteBytes(file, TinyFixture(v)));
        QCOMPARE(ReadProjectFile(file), prNotProjectFile);
        QCOMPARE(LastProjectReadError(), reason);
        QVERIFY(ModelIsEmpty());
        TFeedback ui;
        QCOMPARE(OpenProjectOrInput(file, &ui), orFailed);
        QCOMPARE(ui.Errors, QStringList{NotInputFileText(file)});
    }

    void missingFileCannotBeOpened() {
        BuildTinyProject();
        TFeedback ui;
        const QString file = FilePath("nowhere.net");
        QCOMPARE(OpenProjectOrInput(file, &ui), orFailed);
        QCOMPARE(ui.Errors, QStringList{CannotOpenFileText(file)});
        QCOMPARE(ui.Errors[0], "Could not open file " + file + ".\n\nCheck that file is not in use by another program.");
        QVERIFY(ModelIsEmpty());
    }

    // --------------------------------------------------------------------
    // Backups and safe saving

    void openingAProjectMakesABackupWhenThePreferenceIsOn() {
        const QString file = FilePath("backed.net");
        const QString backup = FilePath("backed.bak");
        QVERIFY(WriteBytes(file, TinyFixture()));
        QFile::remove(backup);
        QCOMPARE(OpenProjectOrInput(file), orProjectFile);
        QVERIFY(!QFileInfo::exists(backup));
        Preferences.AutoBackup = true;
        QCOMPARE(OpenProjectOrInput(file), orProjectFile);
        QCOMPARE(ReadFile(backup), TinyFixture());
    }

    void backupNameReplacesTheExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("backup");
        QTest::newRow("project") << "/a/b/net1.net" << "/a/b/net1.bak";
        QTest::newRow("two dots") << "/a/b.c/x.y.net" << "/a/b.c/x.y.bak";
        QTest::newRow("no extension") << "/a/b.c/project" << "/a/b.c/project.bak";
        QTest::newRow("relative") << "net1.NET" << "net1.bak";
    }
    void backupNameReplacesTheExtension() {
        QFETCH(QString, name);
        QFETCH(QString, backup);
        QCOMPARE(BackupFileName(name), backup);
    }

    void savingKeepsThePreviousFileAsTheBackup() {
        const QString file = FilePath("saved.net");
        const QString backup = FilePath("saved.bak");
        QFile::remove(file);
        QFile::remove(backup);
        BuildTinyProject();
        ProjectModified = true;
        QVERIFY(SaveProjectFile(file));
        QVERIFY(!ProjectModified);
        QVERIFY(!QFileInfo::exists(backup));  // nothing before the first save
        const QByteArray first = ReadFile(file);
        QCOMPARE(first, TinyFixture());

        ProjectNet.Options.Title = "Second";
        QVERIFY(SaveProjectFile(file));
        QCOMPARE(ReadFile(backup), first);
        QCOMPARE(ReadFile(file), ProjectFileBytes());
        // No temporary files are left beside them.
        const QStringList left = QDir(Folder->path()).entryList({"saved*"}, QDir::Files);
        QCOMPARE(left, (QStringList{"saved.bak", "saved.net"}));
    }

    void saveThatCannotCreateItsFileChangesNothing() {
        BuildTinyProject();
        ProjectModified = true;
        TFeedback ui;
        const QString file = FilePath("missing folder/p.net");
        QVERIFY(!SaveProjectFile(file, &ui));
        QCOMPARE(ui.Errors, QStringList{CannotOpenFileText(file)});
        QVERIFY(ProjectModified);
        QVERIFY(!QFileInfo::exists(file));
        // A folder in the way of the file.
        QVERIFY(QDir(Folder->path()).mkpath("in the way.net"));
        QString error;
        QCOMPARE(WriteProjectFile(FilePath("in the way.net"), &error), svCannotCreate);
        QCOMPARE(error, CannotOpenFileText(FilePath("in the way.net")));
    }

    void saveThatFailsWhileWritingLeavesTheOldFileUntouched() {
        const QString file = FilePath("full.net");
        const QString backup = FilePath("full.bak");
        QFile::remove(backup);
        QVERIFY(WriteBytes(file, "old contents"));
        // A project too large for the file size limit set below.
        BuildTinyProject();
        for (int i = 0; i < 400; ++i) AddJunction(QString("N%1").arg(i), float(i), 1.0f);
        ProjectModified = true;

        struct rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = 4096;
        auto previous = signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        TFeedback ui;
        const bool saved = SaveProjectFile(file, &ui);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, previous);

        QVERIFY(!saved);
        QCOMPARE(ui.Errors.size(), 1);
        QVERIFY(!ui.Errors[0].isEmpty());
        QVERIFY(ProjectModified);
        QCOMPARE(ReadFile(file), QByteArray("old contents"));
        QVERIFY(!QFileInfo::exists(backup));
        const QStringList left = QDir(Folder->path()).entryList({"full*"}, QDir::Files);
        QCOMPARE(left, QStringList{"full.net"});
    }

    // --------------------------------------------------------------------
    // New projects take the settings file's defaults

    void newProjectTakesTheProjectDefaults() {
        QVERIFY(WriteText(SettingsFileName(),
                          "[Labels]\nIncrement=5\nJunction=J\n[Hydraulics]\nFlow Units=GPM\n"
                          "[Properties]\nPipeDiam=12\nAutoLength=1\n"));
        PrepareProject();
        QCOMPARE(ProjectNet.Options.PropValues[opt::FlowUnits], QString("GPM"));
        QCOMPARE(UnitBase, ubUS);
        QCOMPARE(DefaultProps[ocValve].PropValues[slot::ValveDiam], QString("12"));
        QVERIFY(AutoLength);
        QCOMPARE(ProjectNet.MakeNextId(ocJunction), QString("J5"));
        AddJunction("J5", 0, 0);
        QCOMPARE(ProjectNet.MakeNextId(ocJunction), QString("J10"));
    }
};

QTEST_GUILESS_MAIN(FileIoTest)
#include "fileio_test.moc"
