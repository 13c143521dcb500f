// Uinifile: the settings file "aquora2.ini".
//
// User settings that outlive a project: the main window placement, the
// preferences, the graph defaults, the directories, the recent files, the
// property editor placement, and the defaults of new projects (ID prefixes,
// ID increment, hydraulic options, default property values).
//
// The file is an initialization file: sections in brackets, key=value lines;
// section and key names are compared without regard to letter case.
// Booleans are written as 1 and 0, colours as 32-bit decimal values, numbers
// always with "." whatever the locale. Sections this unit does not know (the
// tool bar positions) are kept as they are. The file lives in the user's
// configuration folder and is replaced as a whole, never left half written.
#ifndef UINIFILE_H
#define UINIFILE_H

#include "Uglobals.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// ------------------------------------------------------------------------
// An initialization file held in memory.

class TIniFile {
public:
    // Reads the file when it exists; a missing file is an empty one.
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return fileName_; }
    bool HasKey(const QString& section, const QString& key) const;
    // The value with surrounding blanks removed, or the default when the key
    // is missing.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // A decimal integer, or the default when the key is missing or not one.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // An integer other than 0 is true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void EraseSection(const QString& section);
    QStringList Sections() const;

    // Writes the whole file (through a temporary file in the same folder,
    // creating the folder when needed). False with the error's text on
    // failure; the previous file is then unchanged.
    bool Save(QString* errorText = nullptr) const;

private:
    struct TEntry {
        QString Key;    // empty for a line that is not key=value
        QString Value;  // the value, or the whole line when Key is empty
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
    };
    const TSection* Find(const QString& section) const;
    TSection& FindOrAdd(const QString& section);
    const TEntry* Find(const QString& section, const QString& key) const;

    QString fileName_;
    std::vector<TEntry> preamble_;  // lines before the first section
    std::vector<TSection> sections_;
};

// Where the settings file lives: "aquora2.ini" in the user's configuration
// folder, unless another name was set (tests, or a command-line choice).
QString SettingsFileName();
void SetSettingsFileName(const QString& fileName);

// ------------------------------------------------------------------------
// Settings.

struct TWindowBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Window placement, handed in with the windows' designed values and the
// screen size, and handed back as read.
struct TWindowLayout {
    int MainState = 2;  // 0 normal, 1 minimized, 2 maximized
    TWindowBounds MainBounds;  // in the normal state
    TWindowBounds PropEditorBounds;
    int PropEditorHeaderSplit = 65;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    // The tool bars' places, as the main window saves them (base64); an
    // empty one is not written.
    QString ToolbarState;
};

constexpr int GRAPH_SERIES = 6;

// Default formatting of new graphs.
struct TGraphOptions {
    bool View3D = false;
    int Percent3D = 25;
    TColor PanelColor = -2147483633;  // the system's button face
    TColor BackColor = 16777215;      // white
    int LegendPosition = 1;
    TColor LegendColor = 16777215;
    int LegendWidth = 60;
    bool LegendFramed = true;
    bool LegendVisible = false;
    std::array<int, 2> AxisGridStyle = {2, 2};  // X, Y
    std::array<int, GRAPH_SERIES> LineStyle = {0, 0, 0, 0, 0, 0};
    std::array<TColor, GRAPH_SERIES> LineColor = {255, 32768, 16711935, 16711680, 8421504, 32768};
    std::array<int, GRAPH_SERIES> LineWidth = {2, 2, 2, 2, 2, 2};
    std::array<bool, GRAPH_SERIES> PointVisible = {false, false, false, false, false, true};
    std::array<int, GRAPH_SERIES> PointStyle = {0, 1, 2, 3, 7, 0};
    std::array<TColor, GRAPH_SERIES> PointColor = {255, 32768, 16711935, 16711680, 8421504, 32768};
    std::array<int, GRAPH_SERIES> PointSize = {3, 4, 4, 4, 4, 4};
    TColor TitleFontColor = 16711680;  // blue
    QString TitleFontName = "Arial";
    int TitleFontSize = 12;
    bool TitleFontBold = true;
    QString AxisFontName = "Arial";
    int AxisFontSize = 8;
    bool AxisFontBold = false;
    TColor AreaFillColor = 255;  // red
    int AreaFillStyle = 0;
    bool LabelsVisible = true;
    bool LabelsTransparent = false;
    bool LabelsArrows = false;
    TColor LabelsBackColor = 65535;  // yellow
};

struct TPreferences {
    QString FontName = "MS Sans Serif";  // read, never written
    bool BoldFonts = false;
    bool Blinking = true;
    bool FlyOvers = true;
    bool AutoBackup = false;  // ".bak" copy of a project file when it is opened
    bool ConfirmDelete = true;
};

constexpr int MRU_FILES = 4;

extern TPreferences Preferences;
extern TGraphOptions GraphOptions;
extern QStringList MruList;  // recent files, newest first, at most MRU_FILES
// The temporary directory, with a trailing separator; the system's
// temporary path until the settings file names another one.
extern QString TempDir;

// Start-up: the main window placement, "Graph", "Directories" (the current
// directory becomes "DataDir" when it exists; "TempDir" is taken when it
// exists), "Preferences", "MRU" and the property editor placement (a window
// beyond the screen's right or bottom edge is centred on that axis), then
// the project defaults.
void ReadSettings(TWindowLayout& layout);
// Shut-down: "Graph", "Directories" ("DataDir" = the current directory),
// "Preferences" (without "FontName"), "MRU", "Property Editor" and
// "MainForm" (a minimized window is written as normal). Other sections of
// the file stay.
bool WriteSettings(const TWindowLayout& layout, QString* errorText = nullptr);

// The "TempDir" rule: the trimmed directory with a trailing separator when
// it is not empty and exists, else an empty text.
QString UsableTempDir(const QString& directory);

// ------------------------------------------------------------------------
// Project defaults.

// For every new or opened project: resets the map display settings, legend
// colours and breaks, loads the built-in defaults of new objects and
// options, sets the ID increment to 1 and clears the prefixes, then reads
// "Labels", "Hydraulics" (option slots 0-10) and "Properties". A value that
// is missing, empty, not a number where one is expected, not one of an
// option's choices, or a prefix with a blank, keeps the default.
void ReadProjectDefaults();
// Writes "Labels", "Hydraulics" and "Properties" from the current values.
bool WriteProjectDefaults(QString* errorText = nullptr);

// The values of the "Defaults" dialog.
struct TProjectDefaults {
    std::array<QString, 10> Prefixes;  // categories ocJunction .. ocControl
    QString Increment;
    QString NodeElevation, TankDiameter, TankHeight, PipeLength, PipeDiameter, PipeRoughness;
    QString AutoLength;  // "On" or "Off"
    std::array<QString, 11> Hydraulics;  // option slots 0-10
};
// The dialog's values for the open project.
TProjectDefaults CurrentProjectDefaults();
// The dialog's "OK": stores the prefixes (junctions .. valves, patterns,
// curves), an integer increment (and steps the ID counters with it), the
// property defaults, "Auto Length" and the hydraulic options (an empty one
// takes its built-in default), recomputes the units, marks the project
// changed when anything changed, and writes the project defaults when
// saveForAll. Returns whether anything changed.
bool ApplyProjectDefaults(const TProjectDefaults& values, bool saveForAll);

#endif
