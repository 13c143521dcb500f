// Dfind: the "Map Finder", a tool window of the main window.
//
// It finds a node or link by its ID (letter case ignored, through the
// model's ID index), lists the object's neighbours or the water-quality
// source nodes, brings the object into view on the map and makes it the
// browser's current object. The window is made once with the main window
// and only shown and hidden afterwards.
#ifndef DFIND_H
#define DFIND_H

#include <QWidget>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TMap;
class TMapCanvas;

// What bringing an object into view did.
enum class TViewResult { InView, Moved, NotOnMap };

// Moves the view (Scale kept) so that the node, or a link's midpoint, lies
// at the viewport's centre, unless its pixel point is inside the viewport
// already. A node needs coordinates, a link both ends'.
TViewResult BringIntoView(TMap& map, int category, int index);

class TFindForm : public QWidget {
    Q_OBJECT
public:
    // A Qt::Tool window over the main window; the canvas may be null.
    TFindForm(QWidget* mainWindow, TMapCanvas* canvas);
    ~TFindForm() override;

    // The choice: 0 "Node", 1 "Link", 2 "Sources".
    void SetChoice(int choice);
    int Choice() const;
    // "&Find".
    void BtnFindClick();
    // A click on a list entry.
    void ListClicked(int row);
    // Empties the ID box and the list and hides the window.
    void Reset();

    // After the view moved and the map (with its overview) was drawn again
    // (may be empty).
    std::function<void()> OverviewChanged;
    // The map tool goes back to "Select Object" (empty: the canvas's tool is
    // set directly).
    std::function<void()> SelectTool;

    QLineEdit* IdBox() const { return idBox_; }
    QListWidget* List() const { return list_; }
    QGroupBox* ListFrame() const { return listFrame_; }
    QPushButton* FindButton() const { return findButton_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ChoiceChanged();
    // Brings the object into view and makes it the browser's current
    // object; an object that is not on the map is only reported.
    void ShowObject(int category, int index);

    TMapCanvas* canvas_;
    QButtonGroup* choices_ = nullptr;
    QLabel* idLabel_ = nullptr;
    QLineEdit* idBox_ = nullptr;
    QGroupBox* listFrame_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* findButton_ = nullptr;
};

// The finder of the main window, made at its first use.
void ShowFinder(QWidget* mainWindow, TMapCanvas* canvas);
TFindForm* Finder();
// At project close: the ID box and the list emptied, the window hidden.
void ResetFinder();

#endif
