// Fbrowser: the "Browser" window, one of the two permanent children of the
// main window.
//
// Its "Data" page lists the objects of one category (a list view over a
// model that reads the category list itself, so a million IDs cost nothing
// to show) and adds, deletes and edits them; its "Map" page chooses the node
// and link variables that colour the map and the reporting period, and
// animates the map through the periods. The browser keeps the current item
// of each category (CurrentCategory, CurrentIndex); the map, the main
// window and the Property Editor select objects through SetCurrentObject.
// What it asks of the map and of the main window goes through its hooks
// and those of Uinput.
#ifndef FBROWSER_H
#define FBROWSER_H

#include "Uoutput.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;

// The IDs of one category, read from its list on demand.
class TItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TItemListModel(QObject* parent = nullptr);

    int Category() const { return category_; }
    // Shows another category (-1: nothing).
    void SetCategory(int category);
    // The list changed under the model: it grew by one at the end, lost the
    // entry at the index, or an entry took a new text.
    void RowAppended();
    void BeginRemoveRow(int row);
    void EndRemoveRow();
    void RowChanged(int row);
    // After anything else changed the list.
    void Reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // Rows asked for beyond the list (logged, drawn empty).
    int BadRows() const { return badRows_; }

private:
    int category_ = -1;
    int rows_ = 0;
    mutable int badRows_ = 0;
};

// The item list: Enter, Insert and Delete keys, drags while the graph
// selection window is open.
class TItemListView : public QListView {
    Q_OBJECT
public:
    explicit TItemListView(QWidget* parent = nullptr);

    std::function<void()> OnEnter;
    std::function<void()> OnInsert;
    std::function<void()> OnDelete;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Whether the graph selection window ("GraphSelectForm") is open.
bool GraphSelectFormOpen();

// What the browser asks of the map window and the editors. Each may be
// empty.
struct TBrowserHooks {
    // Back to the "Select Object" tool.
    std::function<void()> SelectTool;
    // The map's selection region and the deletion of its objects.
    std::function<bool()> MapHasRegion;
    std::function<void()> DeleteRegionObjects;
    // The map highlights the selected object, or nothing.
    std::function<void(int kind, int index)> SelectOnMap;
    std::function<void()> ClearMapSelection;
    // The overview map is drawn again.
    std::function<void()> OverviewChanged;
    // A new period: the results' side (flow directions, classes, query,
    // results views; no redraw). Empty: the classes of result variables are
    // refreshed here.
    std::function<bool(int period)> ChangePeriod;
    // The colour classes of both shown variables from the results (objects
    // without a finite value uncoloured). Empty: the map's class refreshes.
    std::function<void()> RefreshResultClasses;
    // The time legend's caption and whether its menu item is checked.
    std::function<void(const QString& caption)> SetTimeCaption;
    std::function<bool()> TimeLegendChecked;
    // The current object or category changed (the main window's commands
    // follow).
    std::function<void()> CurrentChanged;
    // The editors of patterns, curves and controls; true when they changed
    // something.
    std::function<bool(int index)> EditPattern;
    std::function<bool(int index)> EditCurve;
    std::function<bool(bool ruleBased)> EditControls;
};

// The name the browser gives the quality variables: the chemical's name,
// "Age", "Trace " + the node, or "Quality".
QString QualityVariableCaption();

class TBrowserForm : public QWidget {
    Q_OBJECT
public:
    explicit TBrowserForm(QWidget* parent = nullptr);
    ~TBrowserForm() override;

    TBrowserHooks Hooks;

    // No category, an empty list, "Add" and "Delete" disabled, "Edit"
    // enabled.
    void ClearBrowser();
    // Makes the object current and updates everything that shows it.
    void SetCurrentObject(int category, int index);
    // The category's list grew by one: the new object becomes current and
    // the data-changed notification is sent.
    void ObjectAdded(int category, int index);
    // An entry took a new text.
    void ItemRenamed(int category, int index);
    // "Analysis Options": the current option group in the Property Editor.
    void ShowOptionsGroup();
    int Category() const { return category_; }
    // Whether the shown category has a current item.
    bool HasCurrentItem() const;

    // The buttons.
    void BtnAddClick();
    void BtnDeleteClick();
    void BtnEditClick();

    // Map page.
    void NodeViewChange(int variable);
    void LinkViewChange(int variable);
    void FillTimeList(const TResultsSummary& summary);
    void ResetTimeList();
    // Chooses a reporting period (from the list, the scroll bar or the
    // animation).
    void ChoosePeriod(int period);
    void UpdateTimeCaption();
    QString TimeCaption() const { return timeCaption_; }
    void RenameQualityVariables();
    // Enables the animation controls (and stops the animation when they
    // are disabled).
    void UpdateVCRStatus();
    void VCRForward();
    void VCRBack();
    void VCRStop();
    void VCRRewind();
    void VCRTick();
    bool Animating() const;
    int AnimationInterval() const;

    // The object the map was asked to highlight (-1, -1: none).
    int SelectedKind() const { return selectedKind_; }
    int SelectedIndex() const { return selectedIndex_; }

    // Controls, for the main window and for tests.
    QTabWidget* Pages() const { return pages_; }
    QComboBox* ObjectListBox() const { return objectListBox_; }
    TItemListView* ItemListBox() const { return itemListBox_; }
    TItemListModel* ItemModel() const { return model_; }
    QPushButton* AddButton() const { return btnAdd_; }
    QPushButton* DeleteButton() const { return btnDelete_; }
    QPushButton* EditButton() const { return btnEdit_; }
    QComboBox* NodeViewBox() const { return nodeViewBox_; }
    QComboBox* LinkViewBox() const { return linkViewBox_; }
    QComboBox* TimeListBox() const { return timeListBox_; }
    QLabel* TimeLabel() const { return timeLabel_; }
    QScrollBar* TimeScrollBar() const { return timeScrollBar_; }
    QToolButton* RewindButton() const { return vcrRewind_; }
    QToolButton* BackButton() const { return vcrBack_; }
    QToolButton* StopButton() const { return vcrPause_; }
    QToolButton* ForwardButton() const { return vcrFwd_; }
    QSlider* SpeedBar() const { return vcrSpeedBar_; }
    QTimer* Timer() const { return vcrTimer_; }

private:
    void CreateDataPage(QWidget* page);
    void CreateMapPage(QWidget* page);
    void ObjectListBoxChange(int category);
    void ItemClicked(int row);
    void UpdateButtons();
    void SelectObjectOnMap(int kind, int index);
    void ClearMapSelection();
    void HidePropertyEditor();
    void RedrawMap();
    void DataChanged(bool resultsAffected);
    bool NodeVariableIsResult() const;
    bool LinkVariableIsResult() const;

    int category_ = -1;
    bool selecting_ = false;
    int selectedKind_ = -1;
    int selectedIndex_ = -1;
    TResultsSummary summary_;
    QString clockStart_;
    QString timeCaption_;

    QTabWidget* pages_ = nullptr;
    QComboBox* objectListBox_ = nullptr;
    TItemListView* itemListBox_ = nullptr;
    TItemListModel* model_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnDelete_ = nullptr;
    QPushButton* btnEdit_ = nullptr;
    QComboBox* nodeViewBox_ = nullptr;
    QComboBox* linkViewBox_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QComboBox* timeListBox_ = nullptr;
    QScrollBar* timeScrollBar_ = nullptr;
    QToolButton* vcrRewind_ = nullptr;
    QToolButton* vcrBack_ = nullptr;
    QToolButton* vcrPause_ = nullptr;
    QToolButton* vcrFwd_ = nullptr;
    QSlider* vcrSpeedBar_ = nullptr;
    QTimer* vcrTimer_ = nullptr;
};

// The browser of the program (the last one created), or none.
TBrowserForm* BrowserForm();

// The clock time of day "h:nn AM/PM" and the day number of a moment
// `seconds` after the clock start text (decimal hours, or a clock text such
// as "12 am" or "6:30 PM"); false when the clock text cannot be read.
bool ClockText(const QString& clockStart, long long seconds, QString& text);

#endif
