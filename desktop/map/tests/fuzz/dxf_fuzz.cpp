// The DXF writer fed with random networks, built with AddressSanitizer and
// UndefinedBehaviorSanitizer: extreme, missing and non-finite coordinates,
// links without ends or with long vertex chains, labels with line breaks,
// control characters, surrogates and lone halves, random display settings,
// classes and zoom. Every file must read back through the test parser as
// balanced (code, value) pairs with finite 23-character reals.
#include "dxf_test_parser.h"

#include "Udxf.h"
#include "Uglobals.h"
#include "Umap.h"
#include "Umapresults.h"

#include <QBuffer>
#include <QGuiApplication>

#include <cstdio>
#include <limits>
#include <random>

namespace {

// Builds a random network in the global project model, draws random results and display settings,
// writes the map as DXF into memory and parses the text again. The first writer failure or parser
// error ends the run with the number of its round. All draws, in the helpers and in main, come
// from this one generator with a fixed seed, so a reported round comes back when the program runs
// again; an added or reordered draw changes every network after it.
std::mt19937 random_(20261222);

int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

// About one value in four comes from the table of extremes, the others lie within ten thousand of
// zero. Keeping ordinary values frequent gives networks in which good and bad coordinates meet in
// the same link.
float Coordinate()
{
    static const float special[] = {NO_VALUE,
                                    0.0f,
                                    -0.0f,
                                    1.0e38f,
                                    -3.4e38f,
                                    std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::denorm_min(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(),
                                    1.0e-30f,
                                    123456789.0f};
    if (Pick(4) == 0) return special[Pick(static_cast<int>(std::size(special)))];
    return std::uniform_real_distribution<float>(-1.0e4f, 1.0e4f)(random_);
}

// Builds 0 to 39 pieces, so the empty text occurs too. Half of the cases of the switch fall to
// default, which gives printable ASCII and keeps the odd characters among plain ones.
QString OddText()
{
    QString text;
    const int n = Pick(40);
    for (int i = 0; i < n; ++i) {
        switch (Pick(8)) {
        case 0: text += QChar(static_cast<char16_t>(Pick(32))); break;  // control characters
        // Covers 0xD800 to 0xDFFF, both kinds of halves; two neighbours may still form a valid
        // pair by chance.
        case 1: text += QChar(static_cast<char16_t>(0xD800 + Pick(0x800))); break;  // a lone half
        case 2: text += QString::fromUcs4(U"\U0001F4A7"); break;
        // The highest value is 0x80 + 0xD6FF = 0xD77F, just below the surrogates, so this case
        // cannot produce a half.
        case 3: text += QChar(static_cast<char16_t>(0x80 + Pick(0xD700))); break;
        case 4: text += "\r\n"; break;
        default: text += QChar(static_cast<char16_t>(32 + Pick(95))); break;
        }
    }
    return text;
}

// Stands in for simulation results and answers each request with the vector that main fills anew
// in every round.
class TRandomResults : public TMapResults {
public:
    std::vector<unsigned char> Directions;
    bool FlowDirections(int, std::vector<unsigned char>& directions) override
    {
        directions = Directions;
        return true;
    }
};

void BuildNetwork()
{
    // Clears the network of the previous round; otherwise the objects would pile up and the IDs
    // N0, L0 and so on would repeat.
    ResetProjectModel();
    const int nodes = 1 + Pick(40);
    std::vector<TNode*> all;
    for (int i = 0; i < nodes; ++i) {
        const int category = Pick(3);
        auto node = NewNodeObject(category);
        const QString id = QString("N%1").arg(i);
        node->ID = id;
        node->X = Coordinate();
        node->Y = Coordinate();
        node->ColorClass = Pick(8) - 2;  // -2 .. 5, out of range both ways
        // The raw pointer has to be taken before the node is moved into the network. The links
        // below use it for their ends, and the network owns the node from then on.
        all.push_back(node.get());
        ProjectNet.AddObject(category, id, std::move(node));
    }
    const int links = Pick(60);
    for (int i = 0; i < links; ++i) {
        const int category = ocPipe + Pick(3);
        auto link = NewLinkObject(category);
        // About one link in ten lacks its start, and independently one in ten its end. Both draws
        // may pick the same node, which gives a loop.
        if (Pick(10) != 0) link->FromNode = all[Pick(nodes)];
        if (Pick(10) != 0) link->ToNode = all[Pick(nodes)];
        // One link in five gets up to 199 vertices, the others two at the most.
        for (int v = Pick(5) == 0 ? Pick(200) : Pick(3); v > 0; --v) link->AddVertex(Coordinate(), Coordinate());
        link->ColorClass = Pick(8) - 2;
        ProjectNet.AddObject(category, QString("L%1").arg(i), std::move(link));
    }
    for (int i = Pick(6); i > 0; --i) {
        auto label = std::make_unique<TMapLabel>();
        label->X = Coordinate();
        label->Y = Coordinate();
        label->FontPoints = 1 + Pick(40);
        label->MeterReading = Pick(2) ? OddText() : QString();
        ProjectNet.AddObject(ocLabel, OddText(), std::move(label));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    TRandomResults results;
    SetMapResults(&results);
    for (int r = 0; r < rounds; ++r) {
        BuildNetwork();
        // The length is drawn without regard to the number of links, so a slot handed out below
        // can lie past the end of the vector.
        results.Directions.assign(static_cast<std::size_t>(Pick(80)), 0);
        for (unsigned char& d : results.Directions) d = static_cast<unsigned char>(Pick(4));
        int z = 0;
        for (int c = ocPipe; c <= ocValve; ++c)
            for (int i = 0; i < ProjectNet.Count(c); ++i) ProjectNet.LinkAt(c, i)->ResultSlot = Pick(5) ? z++ : -1;
        ResultsAvailable = Pick(2) == 0;
        NodeViewVariable = Pick(3);
        LinkViewVariable = Pick(3);
        TMapDisplaySettings& s = DisplaySettings;
        s.ShowJunctions = Pick(2);
        s.ShowTanks = Pick(2);
        s.ShowLabels = Pick(2);
        s.ScaleNodesByValue = Pick(2);
        s.ScaleLinksByValue = Pick(2);
        s.FlowArrowKind = static_cast<unsigned char>(Pick(4));
        s.FlowArrowLength = Pick(20);
        s.NodeRadius = Pick(12);
        s.LinkWidth = Pick(12);
        s.ArrowMinZoom = Pick(2) ? 100 : 200;
        NodeClassColors[Pick(CLASS_COLORS)] = static_cast<TColor>(random_());
        TMap map;
        map.Options = DisplaySettings;
        map.SetViewport(TRect{0, 0, 1 + Pick(800), 1 + Pick(600)});
        MapExtent.MinX = Coordinate();
        MapExtent.MaxX = Coordinate();
        MapExtent.MinY = Coordinate();
        MapExtent.MaxY = Coordinate();
        map.FitExtent(MapExtent);
        static const long double scales[] = {1.0e-30L, 1.0e-6L, 1.0L, 1.0e6L, 1.0e30L, 0.0L, -1.0L};
        // Set after FitExtent so that the writer meets exactly this scale, zero and a negative one
        // included.
        if (Pick(3) == 0) map.Scale = scales[Pick(static_cast<int>(std::size(scales)))];
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!WriteDxf(map, Pick(4) - 1, buffer)) {
            std::fprintf(stderr, "round %d: the writer failed\n", r);
            return 1;
        }
        const TDxfFile f = ParseDxf(buffer.data().toStdString());
        if (!f.Error.empty()) {
            std::fprintf(stderr, "round %d: %s\n", r, f.Error.c_str());
            return 1;
        }
    }
    // The results object lives on the stack of main, so the global pointer is cleared before it
    // goes.
    SetMapResults(nullptr);
    std::printf("%d random networks written and read back\n", rounds);
    return 0;
}
