// Dgrouped: the "Group Edit" dialog and the group edit over the map's
// region.
//
// The dialog reads as one sentence: "For all" [Junctions|Pipes] "within the
// outlined area", [with] [property] [relation] [value], [Replace|Multiply|
// Add] [property] "with"/"by"/"to" [value]. It hands back a
// TGroupEditRequest (Ugroupedit); ApplyGroupEdit changes the objects inside
// the map's region, recolours the map when it shows the edited property,
// shows the Property Editor's object again, sends the data-changed
// notification and says how many objects were updated.
#ifndef DGROUPED_H
#define DGROUPED_H

#include "Ugroupedit.h"

#include <QDialog>
#include <QLineEdit>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class TMapCanvas;

// A value box whose key filter follows the chosen property.
class TFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFilterEdit(QWidget* parent = nullptr);
    void SetFilter(unsigned char filter) { filter_ = filter; }
    unsigned char Filter() const { return filter_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    unsigned char filter_ = esNone;
};

class TGroupEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TGroupEditForm(QWidget* parent = nullptr);

    // The request as the controls stand.
    TGroupEditRequest Request() const;
    // "OK": a numeric property needs a number ("'x' is not a valid
    // number.", the dialog stays open).
    void BtnOKClick();

    QComboBox* ObjectsBox() const { return objects_; }
    QCheckBox* WithBox() const { return with_; }
    QComboBox* ConditionProperty() const { return conditionProperty_; }
    QComboBox* Relation() const { return relation_; }
    TFilterEdit* ConditionValue() const { return conditionValue_; }
    QComboBox* ActionBox() const { return action_; }
    QComboBox* EditedProperty() const { return editedProperty_; }
    QLabel* ActionLabel() const { return actionLabel_; }
    TFilterEdit* NewValue() const { return newValue_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ObjectsChanged();
    void FillProperties(QComboBox* box);
    void WithClicked();
    void ActionChanged();

    QComboBox* objects_ = nullptr;
    QCheckBox* with_ = nullptr;
    QComboBox* conditionProperty_ = nullptr;
    QComboBox* relation_ = nullptr;
    TFilterEdit* conditionValue_ = nullptr;
    QComboBox* action_ = nullptr;
    QComboBox* editedProperty_ = nullptr;
    QLabel* actionLabel_ = nullptr;
    TFilterEdit* newValue_ = nullptr;
};

// The help of the editing tools (Group Edit 282, Map Finder 191, Query
// 205) and of the energy report (268): the main window installs its help
// viewer; without it nothing is shown.
void SetToolHelp(std::function<void(int context, QWidget* parent)> help);
void ShowToolHelp(int context, QWidget* parent);

// Applies a request over the canvas's region (its closed polygon in window
// pixels) and does what follows an edit; returns the number of objects
// updated. The message "n Junctions were updated." is shown.
int ApplyGroupEdit(const TGroupEditRequest& request, TMapCanvas& canvas);

// "Group &Edit...": the dialog, then ApplyGroupEdit; false when cancelled.
bool GroupEdit(TMapCanvas& canvas, QWidget* parent = nullptr);

#endif
