/*
 * Keeps settings in a sectioned text file and moves them between that file and the program's
 * global variables. TIniFile holds the whole file in memory as ordered entries, so a change
 * rewrites one value and Save puts back the comments, blank lines and unknown keys around it.
 * ReadSettings and WriteSettings carry window layout, graph options, directories, preferences and
 * recent files. ReadProjectDefaults and WriteProjectDefaults carry ID prefixes, hydraulic options
 * and default properties in other sections of the same file. CurrentProjectDefaults and
 * ApplyProjectDefaults exchange those defaults as one set of texts.
 */
#include "Uinifile.h"

#include "Uutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

// ------------------------------------------------------------------------
// TIniFile

namespace {

// Sections, keys, pick list choices and the "On" text are all matched through here, so letter case
// in the file does not matter.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Text of the file: UTF-8 when it is valid UTF-8, otherwise Latin-1 (a file
// written by another program).
QString DecodeText(const QByteArray& data) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    // The error state is known only after decoding. Latin-1 gives a character to every byte, so
    // the fallback cannot fail.
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(data);
}

#ifdef Q_OS_WIN
// Written out explicitly because Save opens its file without text mode, which leaves line ends as
// they are.
constexpr const char* LineEnd = "\r\n";
#else
constexpr const char* LineEnd = "\n";
#endif

}  // namespace

// Splits the file into a preamble (the lines before the first header) and sections, keeping their
// order. A file that cannot be opened leaves the object empty but with its name set, so reads
// return their defaults and Save can create the file.
TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    QString text = DecodeText(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QStringList lines = text.split('\n');
    // Points at the list that receives the next line. Adding a section may move the others in
    // memory, so the pointer is taken again after each push_back.
    std::vector<TEntry>* entries = &preamble_;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        // Splitting "a=1\n" gives "a=1" and an empty piece. Storing that piece would add a blank
        // line to the file with each load and save.
        if (i == lines.size() - 1 && line.isEmpty()) break;  // after the last line end
        const QString trimmed = line.trimmed();
        const int close = trimmed.indexOf(']');
        if (trimmed.startsWith('[') && close > 0) {
            sections_.push_back(TSection{trimmed.mid(1, close - 1).trimmed(), {}});
            entries = &sections_.back().Entries;
            continue;
        }
        // The first '=' divides the line, so "a=b=c" has the key "a" and the value "b=c". The
        // value keeps its blanks until ReadString trims them.
        const int eq = line.indexOf('=');
        if (eq > 0 && !trimmed.startsWith(';') && !line.left(eq).trimmed().isEmpty())
            entries->push_back(TEntry{line.left(eq).trimmed(), line.mid(eq + 1)});
        else
            entries->push_back(TEntry{QString(), line});
    }
}

// With repeated section names the first one wins; later ones are not searched but are still saved.
const TIniFile::TSection* TIniFile::Find(const QString& section) const {
    for (const TSection& s : sections_)
        if (SameName(s.Name, section)) return &s;
    return nullptr;
}

// The reference holds only until another section is added, since that may move the vector's
// contents.
TIniFile::TSection& TIniFile::FindOrAdd(const QString& section) {
    for (TSection& s : sections_)
        if (SameName(s.Name, section)) return s;
    sections_.push_back(TSection{section, {}});
    return sections_.back();
}

const TIniFile::TEntry* TIniFile::Find(const QString& section, const QString& key) const {
    const TSection* s = Find(section);
    if (!s) return nullptr;
    for (const TEntry& e : s->Entries)
        if (!e.Key.isEmpty() && SameName(e.Key, key)) return &e;
    return nullptr;
}

bool TIniFile::HasKey(const QString& section, const QString& key) const {
    return Find(section, key) != nullptr;
}

// The default applies only when the key is absent; a key with nothing after '=' gives an empty
// text. One pair of enclosing quotes is removed after trimming, so quoted blanks survive: "  a "
// in quotes keeps its blanks. The size test leaves a lone quote character as it is.
QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const TEntry* e = Find(section, key);
    if (!e) return def;
    QString value = e->Value.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const TEntry* e = Find(section, key);
    if (!e) return def;
    bool ok = false;
    // The whole text must be a decimal integer. With base 10 fixed, "010" reads as 10, while
    // "12.5" or an empty value gives the default.
    const int value = e->Value.trimmed().toInt(&ok, 10);
    return ok ? value : def;
}

// Any nonzero integer is true. Words such as "true" are not integers and give the default, which
// is why WriteBool writes 1 and 0.
bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// Changes the first matching entry, the same one that Find returns, and keeps its place and the
// key's spelling in the file. Nothing reaches the disk until Save.
void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    TSection& s = FindOrAdd(section);
    for (TEntry& e : s.Entries)
        if (!e.Key.isEmpty() && SameName(e.Key, key)) {
            e.Value = value;
            return;
        }
    // After the section's last key, before any blank lines that close it.
    auto at = s.Entries.end();
    // Steps back over blank lines only. A comment also has an empty key but its value is not
    // blank, so a new key goes below a closing comment.
    while (at != s.Entries.begin() && std::prev(at)->Key.isEmpty() &&
           std::prev(at)->Value.trimmed().isEmpty())
        --at;
    s.Entries.insert(at, TEntry{key, value});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// Removes every section of that name, repeated ones included, with the comments and blank lines
// inside them.
void TIniFile::EraseSection(const QString& section) {
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                   [&](const TSection& s) { return SameName(s.Name, section); }),
                    sections_.end());
}

QStringList TIniFile::Sections() const {
    QStringList names;
    for (const TSection& s : sections_) names << s.Name;
    return names;
}

// Builds the full text first, then replaces the file in one step. On failure it returns false and
// fills errorText when one was given.
bool TIniFile::Save(QString* errorText) const {
    QString text;
    auto put = [&text](const TEntry& e) {
        text += e.Key.isEmpty() ? e.Value : e.Key + '=' + e.Value;
        text += LineEnd;
    };
    for (const TEntry& e : preamble_) put(e);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const TSection& s = sections_[i];
        // A blank line between sections unless the previous one ends with one.
        const std::vector<TEntry>& before = i == 0 ? preamble_ : sections_[i - 1].Entries;
        // An empty list before the header adds no blank line, so a file without a preamble starts
        // directly with its first section.
        if (!before.empty() && !(before.back().Key.isEmpty() && before.back().Value.trimmed().isEmpty()))
            text += LineEnd;
        text += '[' + s.Name + ']' + LineEnd;
        for (const TEntry& e : s.Entries) put(e);
    }
    const QFileInfo info(fileName_);
    // The settings folder may not exist yet on a first run. mkpath also succeeds when the folder
    // is already there.
    if (!QDir().mkpath(info.absolutePath())) {
        if (errorText) *errorText = "Cannot create file " + fileName_;
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place only at commit, so a failed write
    // leaves the previous settings intact.
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText) *errorText = "Cannot create file " + fileName_;
        return false;
    }
    // Output is UTF-8 even when the file was read as Latin-1, so an "é" read as one byte is
    // written as two.
    const QByteArray bytes = text.toUtf8();
    if (!WriteAllAndFlush(file, bytes)) {
        // The error text is taken before the writing is cancelled, while it still describes the
        // failed write.
        if (errorText) *errorText = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (errorText) *errorText = file.errorString();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------
// Where the file lives

namespace {
QString SettingsFileOverride;
}

// The name is worked out again on each call, so an override takes effect at the next read or
// write. An empty override selects the standard location.
QString SettingsFileName() {
    if (!SettingsFileOverride.isEmpty()) return SettingsFileOverride;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath("aquora2.ini");
}

void SetSettingsFileName(const QString& fileName) { SettingsFileOverride = fileName; }

// ------------------------------------------------------------------------
// Settings

TPreferences Preferences;
TGraphOptions GraphOptions;
QStringList MruList;
QString TempDir;

namespace {

// Accepts either slash as an ending, so a directory typed with '/' does not get a second separator
// on Windows.
QString WithTrailingSeparator(const QString& directory) {
    if (directory.endsWith('/') || directory.endsWith('\\')) return directory;
    return directory + QDir::separator();
}

// Every "Graph" key with its field, in the order they are written. The
// visitor gets (key, field) for ints, colours, booleans and strings.
template <typename Visitor>
void VisitGraphKeys(TGraphOptions& g, Visitor&& v) {
    // Fields are passed by reference, so this one list serves both TGraphReader, which overwrites
    // them, and TGraphWriter, which stores them. A key added here is both read and written; a
    // renamed key no longer finds its stored value.
    v.Bool("View3D", g.View3D);
    v.Int("Percent3D", g.Percent3D);
    v.Int("PanelColor", g.PanelColor);
    v.Int("BackColor", g.BackColor);
    v.Int("LegendPosition", g.LegendPosition);
    v.Int("LegendColor", g.LegendColor);
    v.Int("LegendWidth", g.LegendWidth);
    v.Bool("LegendFramed", g.LegendFramed);
    v.Bool("LegendVisible", g.LegendVisible);
    v.Int("X-AxisGrid", g.AxisGridStyle[0]);
    v.Int("Y-AxisGrid", g.AxisGridStyle[1]);
    // Series keys carry their index from 0: the first series uses "LineStyle0", "LineColor0" and
    // so on.
    for (int i = 0; i < GRAPH_SERIES; ++i) {
        const QString n = QString::number(i);
        v.Int("LineStyle" + n, g.LineStyle[i]);
        v.Int("LineColor" + n, g.LineColor[i]);
        v.Int("LineWidth" + n, g.LineWidth[i]);
        v.Bool("PointVisible" + n, g.PointVisible[i]);
        v.Int("PointStyle" + n, g.PointStyle[i]);
        v.Int("PointColor" + n, g.PointColor[i]);
        v.Int("PointSize" + n, g.PointSize[i]);
    }
    v.Int("TitleFontColor", g.TitleFontColor);
    v.Str("TitleFontName", g.TitleFontName);
    v.Int("TitleFontSize", g.TitleFontSize);
    v.Bool("TitleFontBold", g.TitleFontBold);
    v.Str("AxisFontName", g.AxisFontName);
    v.Int("AxisFontSize", g.AxisFontSize);
    v.Bool("AxisFontBold", g.AxisFontBold);
    v.Int("AreaFillColor", g.AreaFillColor);
    v.Int("AreaFillStyle", g.AreaFillStyle);
    v.Bool("LabelsVisible", g.LabelsVisible);
    v.Bool("LabelsTransparent", g.LabelsTransparent);
    v.Bool("LabelsArrows", g.LabelsArrows);
    v.Int("LabelsBackColor", g.LabelsBackColor);
}

// Passes each field's present value as the default, so a missing or unreadable key leaves the
// field unchanged.
struct TGraphReader {
    const TIniFile& Ini;
    void Int(const QString& key, int& value) { value = Ini.ReadInteger("Graph", key, value); }
    void Bool(const QString& key, bool& value) { value = Ini.ReadBool("Graph", key, value); }
    void Str(const QString& key, QString& value) {
        const QString text = Ini.ReadString("Graph", key, value);
        // An empty text in the file does not replace the current one, so a font name is not
        // blanked by "TitleFontName=".
        if (!text.isEmpty()) value = text;
    }
};

struct TGraphWriter {
    TIniFile& Ini;
    void Int(const QString& key, int& value) { Ini.WriteInteger("Graph", key, value); }
    void Bool(const QString& key, bool& value) { Ini.WriteBool("Graph", key, value); }
    void Str(const QString& key, QString& value) { Ini.WriteString("Graph", key, value); }
};

// The order must match the field arrays in ReadBounds and WriteBounds, which pair keys and fields
// by index.
const char* const BoundsKeys[4] = {"Left", "Top", "Width", "Height"};

void ReadBounds(const TIniFile& ini, const QString& section, TWindowBounds& b) {
    int* fields[4] = {&b.Left, &b.Top, &b.Width, &b.Height};
    for (int i = 0; i < 4; ++i) *fields[i] = ini.ReadInteger(section, BoundsKeys[i], *fields[i]);
}

void WriteBounds(TIniFile& ini, const QString& section, const TWindowBounds& b) {
    const int fields[4] = {b.Left, b.Top, b.Width, b.Height};
    for (int i = 0; i < 4; ++i) ini.WriteInteger(section, BoundsKeys[i], fields[i]);
}

}  // namespace

// Returns an empty text when the directory is blank or does not exist, which ReadSettings takes as
// "keep the present one".
QString UsableTempDir(const QString& directory) {
    const QString dir = directory.trimmed();
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return QString();
    return WithTrailingSeparator(dir);
}

// Values already in the globals and the layout serve as defaults for most keys, so they must be
// set before the call.
void ReadSettings(TWindowLayout& layout) {
    const TIniFile ini(SettingsFileName());

    const int state = ini.ReadInteger("MainForm", "State", 2);
    // Any value other than 0 or 1, such as 7, gives 2, as does a missing key.
    layout.MainState = state == 0 || state == 1 ? 0 : 2;  // minimized reads back as normal
    ReadBounds(ini, "MainForm", layout.MainBounds);

    TGraphReader graph{ini};
    VisitGraphKeys(GraphOptions, graph);

    const QString dataDir = ini.ReadString("Directories", "DataDir", QString());
    // WriteSettings stores the current directory under this key, so a session resumes in the last
    // one used, provided it still exists.
    if (!dataDir.isEmpty() && QFileInfo(dataDir).isDir()) QDir::setCurrent(dataDir);
    // The system's temporary directory is the fallback; a usable directory from the file replaces
    // it just below.
    if (TempDir.isEmpty()) TempDir = WithTrailingSeparator(QDir::tempPath());
    const QString tempDir = UsableTempDir(ini.ReadString("Directories", "TempDir", QString()));
    if (!tempDir.isEmpty()) TempDir = tempDir;

    Preferences.FontName = ini.ReadString("Preferences", "FontName", Preferences.FontName);
    Preferences.BoldFonts = ini.ReadBool("Preferences", "BoldFonts", Preferences.BoldFonts);
    Preferences.Blinking = ini.ReadBool("Preferences", "Blinking", Preferences.Blinking);
    Preferences.FlyOvers = ini.ReadBool("Preferences", "FlyOvers", Preferences.FlyOvers);
    Preferences.AutoBackup = ini.ReadBool("Preferences", "AutoBackup", Preferences.AutoBackup);
    Preferences.ConfirmDelete = ini.ReadBool("Preferences", "ConfirmDelete", Preferences.ConfirmDelete);

    MruList.clear();
    for (int i = 0; i < MRU_FILES; ++i) {
        const QString name = ini.ReadString("MRU", QString::number(i), QString());
        // Empty slots are skipped, so the list has no gaps even when the file does.
        if (!name.isEmpty()) MruList << name;
    }

    TWindowBounds& pe = layout.PropEditorBounds;
    ReadBounds(ini, "Property Editor", pe);
    const int split = ini.ReadInteger("Property Editor", "HeaderSplit", layout.PropEditorHeaderSplit);
    // A share outside 1 to 99 is ignored and the layout's own value stays.
    if (split >= 1 && split <= 99) layout.PropEditorHeaderSplit = split;
    // An editor stored beyond the right edge is centred: with a screen 1920 wide, Left 2500 and
    // Width 300 become Left 810. A screen size of 0 turns the test off.
    if (layout.ScreenWidth > 0 && pe.Left >= layout.ScreenWidth)
        pe.Left = (layout.ScreenWidth - pe.Width) / 2;
    if (layout.ScreenHeight > 0 && pe.Top >= layout.ScreenHeight)
        pe.Top = (layout.ScreenHeight - pe.Height) / 2;
    layout.ToolbarState = ini.ReadString("Toolbars", "State", QString());

    ReadProjectDefaults();
}

// Starts from the file's present contents, so sections it does not touch, such as "Labels" and
// "Hydraulics", survive the save.
bool WriteSettings(const TWindowLayout& layout, QString* errorText) {
    TIniFile ini(SettingsFileName());

    TGraphWriter graph{ini};
    VisitGraphKeys(GraphOptions, graph);

    ini.WriteString("Directories", "DataDir", QDir::toNativeSeparators(QDir::currentPath()));
    ini.WriteString("Directories", "TempDir", TempDir);

    ini.WriteBool("Preferences", "BoldFonts", Preferences.BoldFonts);
    ini.WriteBool("Preferences", "Blinking", Preferences.Blinking);
    ini.WriteBool("Preferences", "FlyOvers", Preferences.FlyOvers);
    ini.WriteBool("Preferences", "AutoBackup", Preferences.AutoBackup);
    ini.WriteBool("Preferences", "ConfirmDelete", Preferences.ConfirmDelete);

    // Writes all the slots, the unused ones empty, so that names from a longer earlier list do not
    // come back.
    for (int i = 0; i < MRU_FILES; ++i)
        ini.WriteString("MRU", QString::number(i), i < MruList.size() ? MruList[i] : QString());

    WriteBounds(ini, "Property Editor", layout.PropEditorBounds);
    ini.WriteInteger("Property Editor", "HeaderSplit", layout.PropEditorHeaderSplit);

    ini.WriteInteger("MainForm", "State", layout.MainState == 2 ? 2 : 0);
    WriteBounds(ini, "MainForm", layout.MainBounds);
    // An empty state is not written, which leaves the one stored earlier in place.
    if (!layout.ToolbarState.isEmpty()) ini.WriteString("Toolbars", "State", layout.ToolbarState);

    return ini.Save(errorText);
}

// ------------------------------------------------------------------------
// Project defaults

namespace {

// A value read for a property row: it must suit the row's editing (one of a
// pick list's choices, a number, a non-negative number, no blank). Returns
// the value to keep, or an empty text when it does not suit.
QString SuitedValue(const TPropRecord& row, const QString& text) {
    const QString value = text.trimmed();
    if (value.isEmpty()) return QString();
    if (row.EditStyle == ekPickList) {
        // Returns the choice as the list spells it, so a value that differs only in case is
        // normalized.
        for (const QString& choice : QString(row.Choices).split('\r'))
            if (SameName(choice, value)) return choice;
        return QString();
    }
    // The number serves the test alone; the text is returned as written, without reformatting its
    // digits.
    float number = 0.0f;
    switch (row.CharFilter) {
        case esNumber: return TextToSingle(value, number) ? value : QString();
        case esPosNumber: return TextToSingle(value, number) && number >= 0.0f ? value : QString();
        case esNoSpace: return IdHasNoBlank(value) ? value : QString();
        default: return value;
    }
}

// The "Properties" keys and the default property slots they set.
struct TDefaultSlot {
    int Category;
    int Slot;
};
struct TPropertyKey {
    const char* Key;
    bool MayBeNegative;
    // Only the first SlotCount entries of Slots are filled. The rest are zero and must not be used
    // as targets.
    int SlotCount;
    TDefaultSlot Slots[3];
};
// The order is fixed: CurrentProjectDefaults and ApplyProjectDefaults pair these rows by index
// with their own six texts. "Elevation" sets three slots, "PipeDiam" two.
const TPropertyKey PropertyKeys[] = {
    {"Elevation", true, 3,
     {{ocJunction, slot::JuncElev}, {ocReservoir, slot::ResHead}, {ocTank, slot::TankElev}}},
    {"TankDiam", false, 1, {{ocTank, slot::TankDiam}}},
    {"TankHeight", false, 1, {{ocTank, slot::TankMaxLvl}}},
    {"Length", false, 1, {{ocPipe, slot::PipeLength}}},
    {"PipeDiam", false, 2, {{ocPipe, slot::PipeDiam}, {ocValve, slot::ValveDiam}}},
    {"Roughness", false, 1, {{ocPipe, slot::PipeRough}}},
};

// Reads the first slot for the whole key, since SetDefaultSlots gives all of a key's slots the
// same text. For "Elevation" that is the junction's.
QString& DefaultSlot(const TPropertyKey& key) {
    return DefaultProps[key.Slots[0].Category].PropValues[key.Slots[0].Slot];
}

void SetDefaultSlots(const TPropertyKey& key, const QString& value) {
    for (int i = 0; i < key.SlotCount; ++i)
        DefaultProps[key.Slots[i].Category].PropValues[key.Slots[i].Slot] = value;
}

QString PrefixKey(int category) { return CategoryNames[category]; }

}  // namespace

// Resets come before the file is read, so its values land on top of them, and a missing or
// unsuitable key leaves what the reset gave.
void ReadProjectDefaults() {
    ResetMapDisplayDefaults();
    LoadBuiltInDefaults();
    IdStep = 1;
    for (QString& prefix : IdPrefixes) prefix.clear();

    const TIniFile ini(SettingsFileName());
    const int increment = ini.ReadInteger("Labels", "Increment", 1);
    // A step of 0 or less is refused, and IdStep stays 1.
    if (increment >= 1) IdStep = increment;
    for (int c = 0; c < static_cast<int>(IdPrefixes.size()); ++c) {
        const QString prefix = ini.ReadString("Labels", PrefixKey(c), QString());
        if (IdHasNoBlank(prefix)) IdPrefixes[c] = prefix;
    }

    QStringList& options = ProjectNet.Options.PropValues;
    // Row s of HydraulicProps describes option s, and its title is the key in the file. Changing a
    // title cuts the link to values already stored.
    for (int s = 0; s < static_cast<int>(HydraulicProps.size()); ++s) {
        const QString value = SuitedValue(HydraulicProps[s], ini.ReadString("Hydraulics", HydraulicProps[s].Title, QString()));
        if (!value.isEmpty()) options[s] = value;
    }

    for (const TPropertyKey& key : PropertyKeys) {
        const QString value = ini.ReadString("Properties", key.Key, QString());
        float number = 0.0f;
        // An "Elevation" of -5 is accepted, but a "Length" of -5 is passed over and the earlier
        // default stays.
        if (TextToSingle(value, number) && (key.MayBeNegative || number >= 0.0f))
            SetDefaultSlots(key, value);
    }
    AutoLength = ini.ReadBool("Properties", "AutoLength", false);
}

// Stores the open project's present options and the current defaults under the keys that
// ReadProjectDefaults reads, leaving other sections alone.
bool WriteProjectDefaults(QString* errorText) {
    TIniFile ini(SettingsFileName());
    ini.WriteInteger("Labels", "Increment", IdStep);
    for (int c = 0; c < static_cast<int>(IdPrefixes.size()); ++c)
        ini.WriteString("Labels", PrefixKey(c), IdPrefixes[c]);
    const QStringList& options = ProjectNet.Options.PropValues;
    for (int s = 0; s < static_cast<int>(HydraulicProps.size()); ++s)
        ini.WriteString("Hydraulics", HydraulicProps[s].Title, options[s]);
    for (const TPropertyKey& key : PropertyKeys)
        ini.WriteString("Properties", key.Key, DefaultSlot(key));
    ini.WriteBool("Properties", "AutoLength", AutoLength);
    return ini.Save(errorText);
}

TProjectDefaults CurrentProjectDefaults() {
    TProjectDefaults d;
    d.Prefixes = IdPrefixes;
    d.Increment = QString::number(IdStep);
    QString* values[] = {&d.NodeElevation, &d.TankDiameter, &d.TankHeight,
                         &d.PipeLength, &d.PipeDiameter, &d.PipeRoughness};
    // The pointer array above must follow the order of PropertyKeys.
    for (int i = 0; i < 6; ++i) *values[i] = DefaultSlot(PropertyKeys[i]);
    d.AutoLength = AutoLength ? "On" : "Off";
    for (int s = 0; s < 11; ++s) d.Hydraulics[s] = ProjectNet.Options.PropValues[s];
    return d;
}

// Takes over the values in the form CurrentProjectDefaults gives them. Each one is compared before
// it is stored, and the result tells whether anything differed.
bool ApplyProjectDefaults(const TProjectDefaults& values, bool saveForAll) {
    bool changed = false;
    for (int c : {ocJunction, ocReservoir, ocTank, ocPipe, ocPump, ocValve, ocPattern, ocCurve}) {
        if (IdPrefixes[c] != values.Prefixes[c]) changed = true;
        IdPrefixes[c] = values.Prefixes[c];
    }

    bool isInteger = false;
    const int increment = values.Increment.trimmed().toInt(&isInteger);
    // A step that is not a whole number of at least 1 leaves both IdStep and the next ID numbers
    // as they were.
    if (isInteger && increment >= 1) {
        if (increment != IdStep) changed = true;
        IdStep = increment;
        for (int c = ocJunction; c <= ocCurve; ++c) {
            // With a step of 5, a category that has objects and a next number of 12 moves to 17.
            // One without objects, or with a next number of 5 or less, is set to 5.
            if (increment < NextIdNumbers[c] && ProjectNet.Count(c) > 0)
                NextIdNumbers[c] += increment;
            else
                NextIdNumbers[c] = increment;
        }
    }

    const QString* texts[] = {&values.NodeElevation, &values.TankDiameter, &values.TankHeight,
                              &values.PipeLength, &values.PipeDiameter, &values.PipeRoughness};
    for (int i = 0; i < 6; ++i) {
        if (DefaultSlot(PropertyKeys[i]) != *texts[i]) changed = true;
        SetDefaultSlots(PropertyKeys[i], *texts[i]);
    }
    // Any text other than "On", in any letter case, switches the automatic length off.
    const bool autoLength = SameName(values.AutoLength.trimmed(), "On");
    if (autoLength != AutoLength) changed = true;
    AutoLength = autoLength;

    QStringList& options = ProjectNet.Options.PropValues;
    for (int s = 0; s < 11; ++s) {
        QString value = values.Hydraulics[s].trimmed();
        // A blank field takes the built-in option before the comparison, so it counts as a change
        // only if the project's option differs from that.
        if (value.isEmpty()) value = DefaultOptions[s];
        if (options[s] != value) changed = true;
        options[s] = value;
    }
    UpdateUnits();

    // The flag is set but not cleared here, so changes made earlier in the project stay marked.
    if (changed) ProjectModified = true;
    if (saveForAll) WriteProjectDefaults();
    return changed;
}
