// Ueditors: what the pattern, curve, controls, demands and source editors
// decide without a window.
//
// The ID test shared by the Pattern and Curve Editors, the replacement of a
// renamed pattern's references, the pump curve fit with its equation text,
// the pattern (".pat") and curve (".crv") files, and the filter of the ID
// boxes. Everything here works on the project model (Uglobals) and needs Qt
// Core only, so it runs in headless tests and under the fuzzers. What the
// editors tell the rest of the program (data changed, an item renamed, a
// node edited, help) goes through the hooks, which the main window and the
// browser install.
#ifndef UEDITORS_H
#define UEDITORS_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

// ------------------------------------------------------------------------
// Hooks to the rest of the program. Each may be empty.

struct TEditorHooks {
    // The main window's data-changed notification. When empty the model's
    // flags are set directly (project modified, open results stale).
    std::function<void()> DataChanged;
    // An item of a category took a new ID: the browser repaints its list and
    // the property editor, when it shows the category, its caption.
    std::function<void(int category, int index)> ItemRenamed;
    // A node's values changed in a dialog: the property editor shows it again.
    std::function<void(int category, int index)> ShowProperties;
    // A node must be repainted on the map (its source changed).
    std::function<void(int category, int index)> RepaintNode;
    // Shows the help page of a numbered help context.
    std::function<void(int context, QWidget* parent)> ShowHelp;
};

TEditorHooks& EditorHooks();

// Sends the data-changed notification through the hook (or sets the flags).
void NotifyDataChanged();

// ------------------------------------------------------------------------
// IDs of patterns and curves.

// The ID test of the Pattern and Curve Editors, on the current item of the
// current category (CurrentCategory, CurrentIndex): the item's own entry is
// blanked while its list is searched, letter case ignored. When no other
// entry has the ID, the item takes it at once (ItemRenamed hook) and the
// test passes. Otherwise, and for an empty ID, the error box says "You
// already have a Pattern named X" (or "Curve"), the entry keeps its old ID
// and the test fails.
bool ValidateEditedId(const QString& newId);

// What an ID box keeps of a text: blanks, ";" and '"' are dropped (each
// would break the ID's line in the input file), and characters are cut from
// the end until the ID fits the 15 bytes of the project's file encoding.
QString FilterIdText(const QString& text);

// Every reference to a pattern by its old ID, held as text in the model,
// takes the new ID: the pattern part of every junction's demand categories,
// junction demand and source patterns, reservoir head and source patterns,
// tank source patterns, pump and price patterns of pumps, and the options
// "Default Pattern" and "Price Pattern". A reference matches when its
// trimmed text equals the old ID (the demands editor stores its patterns
// with a blank appended); the blanks around it are kept. Curves are never
// replaced. One pass over the objects.
void ReplacePatternReferences(const QString& oldId, const QString& newId);

// ------------------------------------------------------------------------
// The pump curve fit h = a + b * q^p (b <= 0).

struct TPumpFit {
    double A = 0.0;
    double B = 0.0;
    double P = 0.0;
    // The display points of the fitted curve, from (0, a).
    std::vector<double> Flows;
    std::vector<double> Heads;
};

// Number of display points of a fitted curve.
constexpr int PUMP_FIT_POINTS = 25;

// Fits one (Q, H) or three points (flows rising, heads falling). One point
// stands for (0, 1.33334 H), (Q, H), (2 Q, 0). Fails for any other count,
// for heads that do not fall or flows that do not rise by 1E-6, when five
// rounds do not settle a within 0.01, when p leaves (0, 20] or b turns
// positive, and when any number of the fit is not finite.
bool FitPumpCurve(const std::vector<double>& flows, const std::vector<double>& heads,
                  TPumpFit& fit, int displayPoints = PUMP_FIT_POINTS);

// " Head = 66.67-0.001667(Flow)^2.00" for a fit; " Illegal pump curve." when
// the fit failed.
QString PumpEquationText(const TPumpFit& fit, bool fitted);

// ------------------------------------------------------------------------
// Curve types.

// "VOLUME", "PUMP", "EFFICIENCY", "HEADLOSS".
extern const QStringList CurveTypeWords;
// Index of the type word equal to the text (letter case ignored), or -1.
int CurveTypeIndex(const QString& text);

// Column headings and axis units of a curve type (index into
// CurveTypeWords): " Height"/" Volume", " Flow"/" Head" ...
QString CurveXHeading(int type);
QString CurveYHeading(int type);
// The axis titles: heading and, after a blank, the units in parentheses
// (length "ft" or "m" by the project's unit base, flow the flow units).
QString CurveXTitle(int type);
QString CurveYTitle(int type);

// The rows of a grid whose two cells both read as numbers, in row order.
void NumericPoints(const QStringList& xs, const QStringList& ys, std::vector<double>& x,
                   std::vector<double>& y);

// ------------------------------------------------------------------------
// Pattern and curve files. Written in UTF-8 with LF line ends; read with
// CR stripped, in UTF-8 or, when the bytes are not UTF-8, Windows-1252.
// The first line is skipped unread.

struct TPatternFile {
    QString Description;
    QStringList Multipliers;  // one per line after the description, trimmed
};

struct TCurveFile {
    QString TypeLine;         // line 2, trimmed
    QString Description;
    QStringList XValues;
    QStringList YValues;
};

extern const char* const PatternFileHeader;  // "AQUORA Pattern Data"
extern const char* const CurveFileHeader;    // "AQUORA Curve Data"

// Readers of the file bytes. Each line after the description fills one
// multiplier (an empty line an empty one). A curve line is trimmed and split
// at its first blank: X before it, the trimmed rest Y; a line without a
// blank is skipped.
TPatternFile ParsePatternFile(const QByteArray& bytes);
TCurveFile ParseCurveFile(const QByteArray& bytes);

// The bytes of a file: the header, the description, then the trimmed
// non-empty multipliers, or "X  Y" for every point whose trimmed cells are
// both non-empty.
QByteArray PatternFileBytes(const QString& description, const QStringList& multipliers);
QByteArray CurveFileBytes(const QString& typeWord, const QString& description,
                          const QStringList& xs, const QStringList& ys);

// Reading and writing files; false with "Cannot open file NAME" or "Cannot
// create file NAME" (a failed write leaves the old file).
bool ReadPatternFile(const QString& fileName, TPatternFile& data, QString& error);
bool ReadCurveFile(const QString& fileName, TCurveFile& data, QString& error);
bool WritePatternFile(const QString& fileName, const QString& description,
                      const QStringList& multipliers, QString& error);
bool WriteCurveFile(const QString& fileName, const QString& typeWord, const QString& description,
                    const QStringList& xs, const QStringList& ys, QString& error);

// ------------------------------------------------------------------------
// Demand categories and sources.

class TJunc;

struct TDemandRow {
    QString Base;
    QString Pattern;
    QString Category;
};

// The rows of a junction's demand categories, one per entry; row 1 shows the
// junction's base demand and demand pattern (slots 3 and 4).
std::vector<TDemandRow> DemandRows(const TJunc& junc);
// Stores the rows: every row with a base demand becomes an entry "base\r
// pattern \rcategory " (texts trimmed, a blank after pattern and category),
// the first also sets slots 3 and 4; without any, the one entry "0\r \r "
// with slot 3 "0" and slot 4 " ". Slot 5 takes the number of entries.
void StoreDemandRows(TJunc& junc, const std::vector<TDemandRow>& rows);

// The Source Editor's choices and their type words ("CONCEN", "MASS",
// "FLOWPACED", "SETPOINT").
extern const QStringList SourceTypeChoices;
extern const QStringList SourceTypeWords;
// The choice whose word equals the text, letter case ignored; 0 when none.
int SourceTypeIndex(const QString& typeWord);

#endif
