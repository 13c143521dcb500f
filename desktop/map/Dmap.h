// Dmap: the "Map Options" dialog and ShowMapOptions, which runs it for the
// map window.
//
// The dialog edits a copy of the map's TMapDisplaySettings on seven pages
// chosen from an owner-drawn list ("  Nodes" ... "  Background") and hands
// the copy back on OK, every spin value brought into its range. Controls are
// named after the setting they edit (objectName "NodeRadius",
// "ShowJunctions" ...), so that scripts and tests find them. F1 and "&Help"
// ask for the help of the page shown through the map dialogs' help handler,
// which the main window installs.
#ifndef DMAP_H
#define DMAP_H

#include "Uglobals.h"

#include <QDialog>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class TMapCanvas;

// Help for the map's dialogs: the handler gets the help context number.
void SetMapDialogHelp(std::function<void(int context, QWidget* parent)> handler);
void ShowMapDialogHelp(int context, QWidget* parent);

// The pages, in list order, and their help contexts.
enum TMapOptionsPage : int { mpNodes = 0, mpLinks, mpLabels, mpNotation, mpSymbols, mpArrows,
                             mpBackground };
constexpr int MAP_OPTIONS_PAGES = 7;
extern const std::array<const char*, MAP_OPTIONS_PAGES> MapOptionsPageNames;
extern const std::array<int, MAP_OPTIONS_PAGES> MapOptionsPageHelp;

class TMapOptionsForm : public QDialog {
    Q_OBJECT
public:
    // "Display Junctions" is disabled while a query is active.
    TMapOptionsForm(const TMapDisplaySettings& settings, int page, bool queryActive,
                    QWidget* parent = nullptr);

    TMapDisplaySettings Settings() const;
    int Page() const;
    void SetPage(int page);
    QListWidget* PageList() const { return list_; }
    QStackedWidget* Pages() const { return pages_; }
    // The two size previews (for tests and the screenshots).
    QWidget* NodePreview() const { return nodePreview_; }
    QWidget* LinkPreview() const { return linkPreview_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCheckBox* Check(QWidget* page, const char* name, const char* caption, bool value);
    QSpinBox* Spin(const char* name, int low, int high, int step, int value, bool typed);

    TMapDisplaySettings settings_;
    QListWidget* list_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* nodePreview_ = nullptr;
    QWidget* linkPreview_ = nullptr;
    QButtonGroup* arrowStyle_ = nullptr;
    QButtonGroup* background_ = nullptr;
};

// The map window's "Options": hides the selection highlight, runs the
// dialog on the page shown last (remembered whether it is confirmed or
// cancelled) and, on OK, copies the settings into the map and into
// DisplaySettings, renders the backdrop again only when the background
// colour changed, redraws the map and its legends once and marks the
// project modified. True when confirmed.
bool ShowMapOptions(TMapCanvas& canvas);
// The page the dialog opens on next.
int& MapOptionsLastPage();

#endif
