// Dgraph: the "Graph Selection" window, TGraphSelectForm.
//
// A tool window that stays above the main window while the user picks a
// graph type, the object type, a parameter, a time period and the items to
// graph; items come from the browser's current object ("Add", or a drop of
// an ID dragged from the browser's list) and, for profiles, from ".pro"
// files. "OK" checks the choice and hands a TGraphRequest to OnRequest (the
// main window opens the graph or contour window), then closes. Only one
// such window is open at a time (Instance()).
#ifndef DGRAPH_H
#define DGRAPH_H

#include "Ugraphdata.h"

#include <QWidget>

#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

class TGraphSelectForm : public QWidget {
    Q_OBJECT
public:
    explicit TGraphSelectForm(QWidget* parent = nullptr);
    ~TGraphSelectForm() override;

    // The open window, or none.
    static TGraphSelectForm* Instance();

    // Where a confirmed request goes.
    std::function<void(const TGraphRequest&)> OnRequest;
    // The project file's name (for the profile identifier's default).
    QString ProjectFileName;

    int GraphKind() const;
    void SetGraphKind(int kind);
    bool LinksChosen() const;
    void SetLinks(bool links);
    QStringList Items() const;

    // The buttons.
    void BtnAddClick();
    void BtnDeleteClick();
    void BtnMoveUpClick();
    void BtnMoveDownClick();
    void BtnLoadClick();
    void BtnSaveClick();
    void BtnOKClick();
    // A drop of a browser item: its current object goes in when it fits.
    void DropItem();

    QRadioButton* GraphTypeButton(int kind) const { return typeButtons_[static_cast<std::size_t>(kind)]; }
    QRadioButton* NodesButton() const { return nodesButton_; }
    QRadioButton* LinksButton() const { return linksButton_; }
    QGroupBox* ObjectTypeGroup() const { return objectGroup_; }
    QComboBox* ParameterBox() const { return parameterBox_; }
    QComboBox* TimePeriodBox() const { return periodBox_; }
    QGroupBox* ItemsGroup() const { return itemsGroup_; }
    QListWidget* ItemsList() const { return itemsList_; }
    QPushButton* AddButton() const { return addButton_; }
    QPushButton* DeleteButton() const { return deleteButton_; }
    QPushButton* MoveUpButton() const { return upButton_; }
    QPushButton* MoveDownButton() const { return downButton_; }
    QPushButton* LoadButton() const { return loadButton_; }
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* OKButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

    // Whether the browser's current object is a node (a link).
    static bool CurrentObjectIs(bool links, QString& id);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void GraphTypeChange();
    void ObjectTypeChange();
    void FillParameters();
    void AddCurrentObject(bool quiet);

    std::array<QRadioButton*, 5> typeButtons_{};
    QGroupBox* objectGroup_ = nullptr;
    QRadioButton* nodesButton_ = nullptr;
    QRadioButton* linksButton_ = nullptr;
    QComboBox* parameterBox_ = nullptr;
    QWidget* periodPanel_ = nullptr;
    QComboBox* periodBox_ = nullptr;
    QGroupBox* itemsGroup_ = nullptr;
    QListWidget* itemsList_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* upButton_ = nullptr;
    QPushButton* downButton_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool itemsEnabled_ = true;
};

#endif
