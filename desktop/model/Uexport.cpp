/*
 * Writes the project held in the globals ProjectNet, MapExtent and MapBackdrop as text in
 * bracketed sections: the whole network, the map data alone, or a scenario of chosen groups. The
 * three file functions at the end pass a lambda to WriteFile, which gathers the text in memory,
 * encodes it and only then replaces the file. A section writer puts out its header, a row per
 * object or setting, and a closing blank line. Rows are built from the objects' PropValues,
 * indexed by slot constants. The section writers outside the anonymous namespace serve more than
 * one kind of file or can be called from elsewhere.
 */
#include "Uexport.h"

#include "Uglobals.h"
#include "Uutils.h"

#include <QTextStream>

namespace {

// %-Ns: left-justified and blank-padded, never cut.
QString Pad(const QString& s, int width) { return s.leftJustified(width, ' ', false); }

// %-16f: two decimals, padded to 16.
QString PadF(double value) { return Pad(FloatText(value), 16); }

// Text of spaces alone counts as unset, the same as an empty text.
bool Blank(const QString& s) { return s.trimmed().isEmpty(); }

// Rows end in a plain '\n', which is also what UnencodableText counts to find a line number.
void Line(QTextStream& f, const QString& text) { f << text << '\n'; }

// The node ID of a link end, or an empty string.
QString EndId(const TNode* node) { return node ? node->ID : QString(); }

// Pipe, pump and valve rows need two node IDs, so their writers leave out a link with either end
// null.
bool HasBothEnds(const TLink* link) { return link->FromNode && link->ToNode; }

void WriteTitle(QTextStream& f) {
    const TOptions& options = ProjectNet.Options;
    Line(f, "[TITLE]");
    // The title line is written even when empty, so the first note cannot move up into its place.
    Line(f, options.Title);
    for (const QString& note : options.Notes) Line(f, note);
    Line(f, "");
}

void WriteJunctions(QTextStream& f) {
    Line(f, "[JUNCTIONS]");
    Line(f, ";ID              \tElev        \tDemand      \tPattern         ");
    for (int i = 0; i < ProjectNet.Count(ocJunction); ++i) {
        const QStringList& v = ProjectNet.JuncAt(i)->PropValues;
        // The leading blank plus 16 columns lines the ID up with the header's semicolon and
        // 16-column title. A longer value is written whole and merely pushes the row out of line,
        // since the tabs still separate the fields.
        Line(f, " " + Pad(ProjectNet.IdAt(ocJunction, i), 16) + "\t" + Pad(v[slot::JuncElev], 12) +
                    "\t" + Pad(v[slot::JuncDemand], 12) + "\t" + Pad(v[slot::JuncPattern], 16) +
                    "\t;" + v[slot::Comment]);
    }
    Line(f, "");
}

void WriteReservoirs(QTextStream& f) {
    Line(f, "[RESERVOIRS]");
    Line(f, ";ID              \tHead        \tPattern         ");
    for (int i = 0; i < ProjectNet.Count(ocReservoir); ++i) {
        const QStringList& v = ProjectNet.NodeAt(ocReservoir, i)->PropValues;
        Line(f, " " + Pad(ProjectNet.IdAt(ocReservoir, i), 16) + "\t" + Pad(v[slot::ResHead], 12) +
                    "\t" + Pad(v[slot::ResPattern], 16) + "\t;" + v[slot::Comment]);
    }
    Line(f, "");
}

void WriteTanks(QTextStream& f) {
    Line(f, "[TANKS]");
    Line(f, ";ID              \tElevation   \tInitLevel   \tMinLevel    \tMaxLevel    \tDiameter    "
            "\tMinVol      \tVolCurve");
    for (int i = 0; i < ProjectNet.Count(ocTank); ++i) {
        const QStringList& v = ProjectNet.NodeAt(ocTank, i)->PropValues;
        // The volume curve comes after this column, so a blank minimum volume is written as 0.
        // Without it, a reader that splits on white space would take the curve's ID for the
        // volume.
        const QString minVol = Blank(v[slot::TankMinVol]) ? QString("0") : v[slot::TankMinVol];
        Line(f, " " + Pad(ProjectNet.IdAt(ocTank, i), 16) + "\t" + Pad(v[slot::TankElev], 12) +
                    "\t" + Pad(v[slot::TankInitLvl], 12) + "\t" + Pad(v[slot::TankMinLvl], 12) +
                    "\t" + Pad(v[slot::TankMaxLvl], 12) + "\t" + Pad(v[slot::TankDiam], 12) +
                    "\t" + Pad(minVol, 12) + "\t" + Pad(v[slot::TankVolCurve], 16) + "\t;" +
                    v[slot::Comment]);
    }
    Line(f, "");
}

// " ID  Node1  Node2" of a link line.
QString LinkHead(int category, int index, const TLink* link) {
    // Callers check HasBothEnds first; EndId would turn a null end into an empty column.
    return " " + Pad(ProjectNet.IdAt(category, index), 16) + "\t" + Pad(EndId(link->FromNode), 16) +
           "\t" + Pad(EndId(link->ToNode), 16);
}

void WritePipes(QTextStream& f) {
    Line(f, "[PIPES]");
    Line(f, ";ID              \tNode1           \tNode2           \tLength      \tDiameter    "
            "\tRoughness   \tMinorLoss   \tStatus");
    for (int i = 0; i < ProjectNet.Count(ocPipe); ++i) {
        const TLink* link = ProjectNet.LinkAt(ocPipe, i);
        // The index i still counts the skipped links, so IdAt and LinkAt keep referring to the
        // same pipe.
        if (!HasBothEnds(link)) continue;
        const QStringList& v = link->PropValues;
        Line(f, LinkHead(ocPipe, i, link) + "\t" + Pad(v[slot::PipeLength], 12) + "\t" +
                    Pad(v[slot::PipeDiam], 12) + "\t" + Pad(v[slot::PipeRough], 12) + "\t" +
                    Pad(v[slot::PipeMloss], 12) + "\t" + Pad(v[slot::PipeStatus], 6) + "\t;" +
                    v[slot::Comment]);
    }
    Line(f, "");
}

void WritePumps(QTextStream& f) {
    Line(f, "[PUMPS]");
    Line(f, ";ID              \tNode1           \tNode2           \tParameters");
    for (int i = 0; i < ProjectNet.Count(ocPump); ++i) {
        const TLink* link = ProjectNet.LinkAt(ocPump, i);
        if (!HasBothEnds(link)) continue;
        const QStringList& v = link->PropValues;
        QString line = LinkHead(ocPump, i, link);
        // A pump is described by its head curve or by its power, never both: when both slots are
        // filled the curve wins. POWER is written even if the power slot is empty too.
        if (Blank(v[slot::PumpCurve]))
            line += "\tPOWER " + v[slot::PumpPower];
        else
            line += "\tHEAD " + v[slot::PumpCurve];
        // Speed and pattern carry their own keywords, so leaving out a blank one does not shift
        // the meaning of what follows.
        if (!Blank(v[slot::PumpSpeed])) line += "\tSPEED " + v[slot::PumpSpeed];
        if (!Blank(v[slot::PumpPattern])) line += "\tPATTERN " + v[slot::PumpPattern];
        line += "\t;" + v[slot::Comment];
        Line(f, line);
    }
    Line(f, "");
}

void WriteValves(QTextStream& f) {
    Line(f, "[VALVES]");
    Line(f, ";ID              \tNode1           \tNode2           \tDiameter    \tType\tSetting     "
            "\tMinorLoss   ");
    for (int i = 0; i < ProjectNet.Count(ocValve); ++i) {
        const TLink* link = ProjectNet.LinkAt(ocValve, i);
        if (!HasBothEnds(link)) continue;
        const QStringList& v = link->PropValues;
        Line(f, LinkHead(ocValve, i, link) + "\t" + Pad(v[slot::ValveDiam], 12) + "\t" +
                    Pad(v[slot::ValveType], 4) + "\t" + Pad(v[slot::ValveSetting], 12) + "\t" +
                    Pad(v[slot::ValveMloss], 12) + "\t;" + v[slot::Comment]);
    }
    Line(f, "");
}

void WriteTags(QTextStream& f) {
    Line(f, "[TAGS]");
    // This loop and the link loop below rely on the category constants being consecutive: junction
    // to tank for nodes, pipe to valve for links. A category inserted between them would be
    // written here as well.
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const QString& tag = ProjectNet.NodeAt(c, i)->PropValues[slot::Tag];
            if (!Blank(tag)) Line(f, " NODE \t" + Pad(ProjectNet.IdAt(c, i), 16) + "\t" + tag);
        }
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const QString& tag = ProjectNet.LinkAt(c, i)->PropValues[slot::Tag];
            if (!Blank(tag)) Line(f, " LINK \t" + Pad(ProjectNet.IdAt(c, i), 16) + "\t" + tag);
        }
    Line(f, "");
}

const char* const DemandsHeader = ";Junction        \tDemand      \tPattern         \tCategory";

// One line per demand category of a junction.
void WriteDemandCategories(QTextStream& f, const QString& id, const TJunc* junc) {
    for (const QString& entry : junc->DemandList) {
        QString base, pattern, name;
        // An entry holds base demand, pattern and category name in one string; the split fills the
        // three parts.
        SplitDemandEntry(entry, base, pattern, name);
        // Trailing blanks of a name carry nothing; the reader adds one, so
        // dropping them keeps the name from growing at each export/import.
        while (!name.isEmpty() && name.back().isSpace()) name.chop(1);
        QString line = " " + Pad(id, 16) + "\t" + Pad(base, 12) + "\t" + Pad(pattern, 16);
        // The name follows a semicolon like the comments of other rows, and is left out altogether
        // when nothing remains after trimming.
        if (!name.isEmpty()) line += "\t;" + name;
        Line(f, line);
    }
}

void WriteDemands(QTextStream& f) {
    Line(f, "[DEMANDS]");
    Line(f, DemandsHeader);
    for (int i = 0; i < ProjectNet.Count(ocJunction); ++i) {
        const TJunc* junc = ProjectNet.JuncAt(i);
        // Only junctions with two or more categories are listed. For the others the demand and
        // pattern in the [JUNCTIONS] row already say everything, whereas WriteAllDemands has to
        // list them too.
        if (junc->DemandList.size() >= 2) WriteDemandCategories(f, ProjectNet.IdAt(ocJunction, i), junc);
    }
    Line(f, "");
}

void WriteStatus(QTextStream& f) {
    Line(f, "[STATUS]");
    Line(f, ";ID              \tStatus/Setting");
    for (int i = 0; i < ProjectNet.Count(ocPump); ++i) {
        const QStringList& v = ProjectNet.LinkAt(ocPump, i)->PropValues;
        const QString id = Pad(ProjectNet.IdAt(ocPump, i), 16);
        float speed = 0.0f;
        // The speed is compared as a number but written as typed: "1" and "1.00" give no row,
        // while "1.20" gives a row with "1.20". Text that TextToSingle does not accept gives none
        // either.
        if (TextToSingle(v[slot::PumpSpeed], speed) && speed != 1.0f)
            Line(f, " " + id + "\t" + v[slot::PumpSpeed]);
        // Comes after the speed row, so a closed pump with speed 1.2 gets two rows with Closed
        // last, and a reader applying them in order ends with the pump closed.
        if (v[slot::PumpStatus] == "Closed") Line(f, " " + id + "\tClosed");
    }
    for (int i = 0; i < ProjectNet.Count(ocValve); ++i) {
        const QString& status = ProjectNet.LinkAt(ocValve, i)->PropValues[slot::ValveStatus];
        // The comparison is exact, so any status text other than "None" is written as it stands.
        if (status != "None") Line(f, " " + Pad(ProjectNet.IdAt(ocValve, i), 16) + "\t" + status);
    }
    Line(f, "");
}

void WritePatterns(QTextStream& f) {
    Line(f, "[PATTERNS]");
    Line(f, ";ID              \tMultipliers");
    for (int i = 0; i < ProjectNet.Count(ocPattern); ++i) {
        const TPattern* pattern = ProjectNet.PatternAt(i);
        const QString id = Pad(ProjectNet.IdAt(ocPattern, i), 16);
        // The comment goes on its own line ahead of the factors and is written even when empty,
        // leaving a bare semicolon.
        Line(f, ";" + pattern->Comment);
        QString line;
        for (int k = 0; k < pattern->Factors.size(); ++k) {
            // Starts a new row at every sixth factor, flushing the full one first; k = 0 has
            // nothing to flush. With 14 factors the rows flushed at k = 6 and k = 12 hold six
            // each, and the line after the loop writes the last two. With 12 factors the second
            // row of six is written after the loop, so no extra row appears.
            if (k % 6 == 0) {
                if (k > 0) Line(f, line);
                line = " " + id;
            }
            line += "\t" + Pad(pattern->Factors[k], 12);
        }
        Line(f, line);
    }
    Line(f, "");
}

void WriteCurves(QTextStream& f) {
    Line(f, "[CURVES]");
    Line(f, ";ID              \tX-Value     \tY-Value");
    for (int i = 0; i < ProjectNet.Count(ocCurve); ++i) {
        const TCurve* curve = ProjectNet.CurveAt(i);
        const QString id = Pad(ProjectNet.IdAt(ocCurve, i), 16);
        // The curve's kind has no column of its own; it travels in the comment line as "kind:
        // comment".
        Line(f, ";" + curve->CurveKind + ": " + curve->Comment);
        // X and Y are separate lists, so the shorter one sets the number of points and neither is
        // read past its end.
        const int points = std::min(curve->XValues.size(), curve->YValues.size());
        for (int k = 0; k < points; ++k)
            Line(f, " " + id + "\t" + Pad(curve->XValues[k], 12) + "\t" + Pad(curve->YValues[k], 12));
    }
    Line(f, "");
}

void WriteEnergy(QTextStream& f) {
    const QStringList& options = ProjectNet.Options.PropValues;
    Line(f, "[ENERGY]");
    const std::array<std::pair<const char*, int>, 4> globals = {{
        {" Global Efficiency  \t", opt::PumpEffic},
        {" Global Price       \t", opt::EnergyPrice},
        {" Global Pattern     \t", opt::PricePattern},
        {" Demand Charge      \t", opt::DemandCharge},
    }};
    // Blank settings are skipped, so the file carries no label without a value.
    for (const auto& [label, index] : globals)
        if (!Blank(options[index])) Line(f, label + options[index]);
    for (int i = 0; i < ProjectNet.Count(ocPump); ++i) {
        const QStringList& v = ProjectNet.LinkAt(ocPump, i)->PropValues;
        const QString id = Pad(ProjectNet.IdAt(ocPump, i), 16);
        // Each pump setting is a row of its own naming the pump, so a pump may have anything from
        // none to three rows here.
        if (!Blank(v[slot::PumpEffic])) Line(f, " Pump \t" + id + "\tEfficiency\t" + v[slot::PumpEffic]);
        if (!Blank(v[slot::PumpPrice])) Line(f, " Pump \t" + id + "\tPrice     \t" + v[slot::PumpPrice]);
        if (!Blank(v[slot::PumpPricePat]))
            Line(f, " Pump \t" + id + "\tPattern   \t" + v[slot::PumpPricePat]);
    }
    Line(f, "");
}

void WriteEmitters(QTextStream& f) {
    Line(f, "[EMITTERS]");
    Line(f, ";Junction        \tCoefficient");
    for (int i = 0; i < ProjectNet.Count(ocJunction); ++i) {
        const QString& k = ProjectNet.JuncAt(i)->PropValues[slot::JuncEmitter];
        if (!k.isEmpty()) Line(f, " " + Pad(ProjectNet.IdAt(ocJunction, i), 16) + "\t" + k);
    }
    Line(f, "");
}

void WriteSources(QTextStream& f) {
    Line(f, "[SOURCES]");
    Line(f, ";Node            \tType        \tQuality     \tPattern");
    for (int c = ocJunction; c <= ocTank; ++c) {
        // The slots differ by node category, but the three source values lie together: strength at
        // q, pattern at q + 1 and type at q + 2.
        const int q = SourceQualSlot(c);
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const QStringList& v = ProjectNet.NodeAt(c, i)->PropValues;
            float strength = 0.0f;
            // A source counts only if its strength reads as a number above zero, so a type or
            // pattern chosen without a strength is not exported. The row order is type, strength,
            // pattern, unlike the slot order.
            if (TextToSingle(v[q], strength) && strength > 0.0f)
                Line(f, " " + Pad(ProjectNet.IdAt(c, i), 16) + "\t" + Pad(v[q + 2], 12) + "\t" +
                            Pad(v[q], 12) + "\t" + v[q + 1]);
        }
    }
    Line(f, "");
}

void WriteGlobalReactions(QTextStream& f) {
    const QStringList& options = ProjectNet.Options.PropValues;
    Line(f, "[REACTIONS]");
    if (!Blank(options[opt::BulkOrder])) Line(f, " Order Bulk            \t" + options[opt::BulkOrder]);
    // The stored word becomes a number: "zero" in any case or with outer blanks gives 0, and
    // everything else, a blank included, gives 1.
    if (options[opt::WallOrder].trimmed().toUpper() == "ZERO")
        Line(f, " Order Wall            \t0");
    else
        Line(f, " Order Wall            \t1");
    const std::array<std::pair<const char*, int>, 4> globals = {{
        {" Global Bulk           \t", opt::GlobalBulk},
        {" Global Wall           \t", opt::GlobalWall},
        {" Limiting Potential    \t", opt::LimitConc},
        {" Roughness Correlation \t", opt::RoughCorr},
    }};
    // These rows form a second [REACTIONS] section, since WriteNetwork writes the pipe and tank
    // coefficients in one of their own just before.
    for (const auto& [label, index] : globals)
        if (!Blank(options[index])) Line(f, label + options[index]);
    Line(f, "");
}

void WriteMixing(QTextStream& f) {
    Line(f, "[MIXING]");
    Line(f, ";Tank            \tModel");
    for (int i = 0; i < ProjectNet.Count(ocTank); ++i) {
        const QStringList& v = ProjectNet.NodeAt(ocTank, i)->PropValues;
        // Tanks set to "Mixed", whatever the case or outer blanks, get no row; any other model is
        // written with its fraction.
        if (v[slot::TankMixModel].trimmed().toUpper() != "MIXED")
            Line(f, " " + Pad(ProjectNet.IdAt(ocTank, i), 16) + "\t" + Pad(v[slot::TankMixModel], 12) +
                        "\t" + v[slot::TankMixFrac]);
    }
    Line(f, "");
}

void WriteTimes(QTextStream& f) {
    const QStringList& options = ProjectNet.Options.PropValues;
    Line(f, "[TIMES]");
    const std::array<const char*, 9> labels = {
        " Duration           \t", " Hydraulic Timestep \t", " Quality Timestep   \t",
        " Pattern Timestep   \t", " Pattern Start      \t", " Report Timestep    \t",
        " Report Start       \t", " Start ClockTime    \t", " Statistic          \t"};
    // The nine labels must stay in the order of the option slots that start at opt::Duration:
    // labels[k] is paired with slot Duration + k, so reordering either side would put values under
    // the wrong names.
    for (int k = 0; k < 9; ++k) Line(f, labels[k] + options[opt::Duration + k]);
    // The rule step is kept outside PropValues and so is written apart from the loop, and only
    // when set.
    if (!Blank(ProjectNet.Options.RuleStep)) Line(f, " Rule Timestep      \t" + ProjectNet.Options.RuleStep);
    Line(f, "");
}

void WriteReport(QTextStream& f) {
    Line(f, "[REPORT]");
    Line(f, " Status             \t" + ProjectNet.Options.PropValues[opt::StatusReport]);
    // Summary and Page are fixed values; only the status setting comes from the project.
    Line(f, " Summary            \tNo");
    Line(f, " Page               \t0");
    Line(f, "");
}

void WriteOptions(QTextStream& f) {
    const QStringList& o = ProjectNet.Options.PropValues;
    Line(f, "[OPTIONS]");
    Line(f, " Units              \t" + o[opt::FlowUnits]);
    Line(f, " Headloss           \t" + o[opt::Headloss]);
    Line(f, " Specific Gravity   \t" + o[opt::SpecGravity]);
    Line(f, " Viscosity          \t" + o[opt::Viscosity]);
    Line(f, " Trials             \t" + o[opt::Trials]);
    Line(f, " Accuracy           \t" + o[opt::Accuracy]);
    // Only "Stop" is written as stored. Every other text becomes "Continue" followed by the number
    // of extra trials, 10 when that is blank.
    if (o[opt::Unbalanced].compare("Stop", Qt::CaseInsensitive) == 0)
        Line(f, " Unbalanced         \t" + o[opt::Unbalanced]);
    else
        Line(f, " Unbalanced         \tContinue " +
                    (Blank(ProjectNet.Options.ContinueTrials) ? QString("10") : ProjectNet.Options.ContinueTrials));
    if (!Blank(o[opt::DefPattern])) Line(f, " Pattern            \t" + o[opt::DefPattern]);
    Line(f, " Demand Multiplier  \t" + o[opt::DemandMult]);
    Line(f, " Emitter Exponent   \t" + o[opt::EmitterExp]);
    // A trace run names its source node where the other quality settings name the mass units, so
    // the two cases draw on different slots.
    if (o[opt::QualParam].trimmed().toUpper() != "TRACE")
        Line(f, " Quality            \t" + o[opt::QualParam] + " " + o[opt::MassUnits]);
    else
        Line(f, " Quality            \tTrace " + o[opt::TraceNode]);
    Line(f, " Diffusivity        \t" + o[opt::Diffusivity]);
    Line(f, " Tolerance          \t" + o[opt::QualTol]);
    // Option lines held as whole text are passed through after the known ones, with just the
    // leading blank added.
    for (const QString& kept : ProjectNet.Options.KeptOptions) Line(f, " " + kept);
    Line(f, "");
}

void WriteNetwork(QTextStream& f, bool withMapData) {
    WriteTitle(f);
    WriteJunctions(f);
    WriteReservoirs(f);
    WriteTanks(f);
    WritePipes(f);
    WritePumps(f);
    WriteValves(f);
    WriteTags(f);
    WriteDemands(f);
    WriteStatus(f);
    WritePatterns(f);
    WriteCurves(f);
    WriteControlSections(f);
    WriteEnergy(f);
    WriteEmitters(f);
    WriteQualitySection(f);
    WriteSources(f);
    WriteReactionSection(f, true);
    WriteGlobalReactions(f);
    WriteMixing(f);
    WriteTimes(f);
    WriteReport(f);
    WriteOptions(f);
    // The map sections have to come before [END], which closes the file; neither map nor scenario
    // files get that line.
    if (withMapData) WriteMapSections(f);
    Line(f, "[END]");
}

// Why a text cannot be written in the project's encoding: the character
// and its line.
QString UnencodableText(const QString& fileName, const QString& text, qsizetype position) {
    const qsizetype line = text.left(position).count('\n') + 1;
    return QString("Cannot write file %1: line %2 holds the character '%3', which its %4 "
                   "encoding cannot hold.")
        .arg(fileName)
        .arg(line)
        .arg(text.mid(position, text.at(position).isHighSurrogate() ? 2 : 1))
        .arg(EncodingName(ProjectNet.Options.FileEncoding));
}

// Runs the writer, encodes its text in the encoding of the project's input
// file and replaces the file as a whole: a failure leaves the old file.
template <typename Writer>
bool WriteFile(const QString& fileName, QString* errorText, Writer writer) {
    QString text;
    {
        // The stream works on `text` by pointer, so its scope closes before the text is encoded
        // and later cleared.
        QTextStream f(&text);
        writer(f);
    }
    QByteArray bytes;
    qsizetype bad = 0;
    // Encoding comes before any file access, so a character that does not fit ends the export with
    // the existing file untouched. `bad` receives its position, used only for the message, and
    // errorText may be null.
    if (!EncodeText(text, ProjectNet.Options.FileEncoding, bytes, &bad)) {
        if (errorText) *errorText = UnencodableText(fileName, text, bad);
        return false;
    }
    text = QString();  // the bytes alone from here on
    return ReplaceFileContents(fileName, bytes, true, errorText);
}

}  // namespace

void WriteMapSections(QTextStream& f) {
    // Two decimals round a degree map to about a kilometre; degrees keep six
    // (about a tenth of a metre), still padded to 16.
    const bool degrees = MapExtent.UnitsKind == 2;
    auto Coord = [degrees](double value) {
        // In degrees 12.3456789 is written as 12.345679, in other units as 12.35, both padded to
        // 16.
        return degrees ? Pad(QString::number(value, 'f', 6), 16) : PadF(value);
    };
    Line(f, "[COORDINATES]");
    Line(f, ";Node            \tX-Coord         \tY-Coord");
    for (int c = ocJunction; c <= ocTank; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const TNode* node = ProjectNet.NodeAt(c, i);
            // Nodes not placed on the map get no row, so a reader can tell them from nodes at a
            // real position.
            if (node->HasCoords())
                Line(f, " " + Pad(ProjectNet.IdAt(c, i), 16) + "\t" + Coord(node->X) + "\t" + Coord(node->Y));
        }
    Line(f, "");

    Line(f, "[VERTICES]");
    Line(f, ";Link            \tX-Coord         \tY-Coord");
    for (int c = ocPipe; c <= ocValve; ++c)
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const QString id = Pad(ProjectNet.IdAt(c, i), 16);
            // Follows the linked list from its head, one row per vertex. The order of the rows is
            // the only record of the link's shape; a straight link has none.
            for (const TMapVertex* v = ProjectNet.LinkAt(c, i)->Vertices; v; v = v->Next)
                Line(f, " " + id + "\t" + Coord(v->X) + "\t" + Coord(v->Y));
        }
    Line(f, "");

    Line(f, "[LABELS]");
    Line(f, ";X-Coord           Y-Coord          Label & Anchor Node");
    for (int i = 0; i < ProjectNet.Count(ocLabel); ++i) {
        const TMapLabel* label = ProjectNet.LabelAt(i);
        const QString anchor = label->AnchorNode ? label->AnchorNode->ID : QString();
        // A label's ID is its text and may contain blanks, so it is quoted to remain one field.
        // The anchor is blank padding when the label has no anchor node.
        Line(f, " " + Coord(label->X) + " " + Coord(label->Y) + " \"" + ProjectNet.IdAt(ocLabel, i) +
                    "\" " + Pad(anchor, 16));
    }
    Line(f, "");

    Line(f, "[BACKDROP]");
    // The corners go out as minimum X, minimum Y, maximum X, maximum Y, in the same precision as
    // the node coordinates.
    Line(f, " DIMENSIONS     \t" + Coord(static_cast<double>(MapExtent.MinX)) + "\t" +
                Coord(static_cast<double>(MapExtent.MinY)) + "\t" +
                Coord(static_cast<double>(MapExtent.MaxX)) + "\t" +
                Coord(static_cast<double>(MapExtent.MaxY)));
    // A units kind beyond the name table falls back to entry 3 instead of indexing past the end.
    const int units = MapExtent.UnitsKind < MapUnitsNames.size() ? MapExtent.UnitsKind : 3;
    Line(f, QString(" UNITS          \t") + MapUnitsNames[units]);
    Line(f, " FILE           \t" + MapBackdrop.ImageFile);
    Line(f, " OFFSET         \t" + Coord(static_cast<double>(MapBackdrop.ShiftX)) + "\t" +
                Coord(static_cast<double>(MapBackdrop.ShiftY)));
    Line(f, "");
}

void WriteAllDemands(QTextStream& f) {
    Line(f, "[DEMANDS]");
    Line(f, DemandsHeader);
    for (int i = 0; i < ProjectNet.Count(ocJunction); ++i) {
        const TJunc* junc = ProjectNet.JuncAt(i);
        const QString& id = ProjectNet.IdAt(ocJunction, i);
        // A scenario file has no [JUNCTIONS] section, so here a junction with fewer than two
        // categories gets a row from its demand and pattern slots. The others are written per
        // category, as in the network file.
        if (junc->DemandList.size() < 2)
            Line(f, " " + Pad(id, 16) + "\t" + Pad(junc->PropValues[slot::JuncDemand], 12) + "\t" +
                        Pad(junc->PropValues[slot::JuncPattern], 16));
        else
            WriteDemandCategories(f, id, junc);
    }
    Line(f, "");
}

void WriteDiameters(QTextStream& f) {
    Line(f, "[DIAMETERS]");
    Line(f, ";Pipe            \tDiameter");
    // No check for end nodes is needed, as the row names only the pipe itself.
    for (int i = 0; i < ProjectNet.Count(ocPipe); ++i)
        Line(f, " " + Pad(ProjectNet.IdAt(ocPipe, i), 16) + "\t" +
                    ProjectNet.LinkAt(ocPipe, i)->PropValues[slot::PipeDiam]);
    Line(f, "");
}

void WriteRoughness(QTextStream& f) {
    Line(f, "[ROUGHNESS]");
    Line(f, ";Pipe            \tRoughness");
    for (int i = 0; i < ProjectNet.Count(ocPipe); ++i)
        Line(f, " " + Pad(ProjectNet.IdAt(ocPipe, i), 16) + "\t" +
                    ProjectNet.LinkAt(ocPipe, i)->PropValues[slot::PipeRough]);
    Line(f, "");
}

void WriteQualitySection(QTextStream& f) {
    Line(f, "[QUALITY]");
    Line(f, ";Node            \tInitQual");
    for (int c = ocJunction; c <= ocTank; ++c) {
        // Initial quality sits in a different slot for each node category, so it is looked up once
        // per category.
        const int q = InitQualSlot(c);
        for (int i = 0; i < ProjectNet.Count(c); ++i) {
            const QString& value = ProjectNet.NodeAt(c, i)->PropValues[q];
            if (!Blank(value)) Line(f, " " + Pad(ProjectNet.IdAt(c, i), 16) + "\t" + value);
        }
    }
    Line(f, "");
}

void WriteReactionSection(QTextStream& f, bool columnHeader) {
    Line(f, "[REACTIONS]");
    // `columnHeader` is true for the network file and false for a scenario; it also adds the
    // second blank line at the end.
    if (columnHeader) Line(f, ";Type     \tPipe/Tank       \tCoefficient");
    for (int i = 0; i < ProjectNet.Count(ocPipe); ++i) {
        const QStringList& v = ProjectNet.LinkAt(ocPipe, i)->PropValues;
        const QString id = Pad(ProjectNet.IdAt(ocPipe, i), 16);
        if (!Blank(v[slot::PipeKbulk])) Line(f, " Bulk     \t" + id + "\t" + v[slot::PipeKbulk]);
        if (!Blank(v[slot::PipeKwall])) Line(f, " Wall     \t" + id + "\t" + v[slot::PipeKwall]);
    }
    // Tanks have a bulk coefficient only, so they get one kind of row where pipes may have two.
    for (int i = 0; i < ProjectNet.Count(ocTank); ++i) {
        const QString& k = ProjectNet.NodeAt(ocTank, i)->PropValues[slot::TankKbulk];
        if (!Blank(k)) Line(f, " Tank     \t" + Pad(ProjectNet.IdAt(ocTank, i), 16) + "\t" + k);
    }
    Line(f, "");
    if (columnHeader) Line(f, "");
}

void WriteControlSections(QTextStream& f) {
    Line(f, "[CONTROLS]");
    // Controls and rules are kept as finished text lines and written unchanged; both headers
    // appear even when there are no lines.
    for (const QString& line : ProjectNet.SimpleControlText) Line(f, line);
    Line(f, "");
    Line(f, "[RULES]");
    for (const QString& line : ProjectNet.RuleText) Line(f, line);
    Line(f, "");
}

bool WriteNetworkFile(const QString& fileName, bool withMapData, QString* errorText) {
    return WriteFile(fileName, errorText, [withMapData](QTextStream& f) { WriteNetwork(f, withMapData); });
}

bool WriteMapFile(const QString& fileName, QString* errorText) {
    return WriteFile(fileName, errorText, [](QTextStream& f) { WriteMapSections(f); });
}

bool WriteScenarioFile(const QString& fileName, const QStringList& notes,
                       const TScenarioGroups& groups, QString* errorText) {
    // Capturing by reference is enough because WriteFile runs the lambda before it returns.
    return WriteFile(fileName, errorText, [&](QTextStream& f) {
        // The semicolon turns each note into a comment line, ahead of the first section.
        for (const QString& note : notes) Line(f, ";" + note);
        if (groups.Demands) WriteAllDemands(f);
        if (groups.Diameters) WriteDiameters(f);
        if (groups.Roughness) WriteRoughness(f);
        if (groups.Quality) WriteQualitySection(f);
        // The group covers the pipe and tank coefficients; the global reaction settings go only
        // into the network file.
        if (groups.Reactions) WriteReactionSection(f, false);
        if (groups.Controls) WriteControlSections(f);
    });
}
