// Fproped: the "Property Editor" window.
//
// A small stay-on-top tool window of the main window whose client area is
// one property grid (TPropEdit). It shows the rows that ShowProperties
// (Uinput) builds for the edited object and hands every changed value to
// ValidateProperty. Closing it only hides it; when it loses the focus a
// pending edit is committed. Its keys: Tab is swallowed, Ctrl+Tab gives
// the focus to the main window, Esc hides it, Page Up and Page Down (with
// Ctrl: the first and the last) step through the objects of the edited
// category, F1 asks for the object type's help, Ctrl+Z and Ctrl+Y undo and
// redo accepted edits.
#ifndef FPROPED_H
#define FPROPED_H

#include "Uinput.h"

#include <QWidget>

#include <functional>

class QKeyEvent;
class TPropEdit;

class TPropEditForm : public QWidget {
    Q_OBJECT
public:
    explicit TPropEditForm(QWidget* mainWindow = nullptr);
    ~TPropEditForm() override;

    TPropEdit* Editor() const { return editor_; }
    // Fills the grid with the object's rows (ShowProperties calls it when
    // the window is visible).
    void ShowRows(int kind, int index);
    // Shows the window, fills it for the object, brings it to the front and
    // gives its grid the focus.
    void ShowAndEdit(int kind, int index);

    // A key typed elsewhere (the map window) goes to the grid, as if typed
    // there; nothing happens while the window is hidden.
    void TypeKey(const QKeyEvent& event);

    // Makes another object current (through the browser).
    std::function<void(int kind, int index)> SelectObject;
    // The help topic of an object type.
    std::function<void(int kind)> ShowHelp;
    // The dialogs of the "Demand Categories" and "Source Quality" rows (the
    // demands and source editors; tests replace them).
    std::function<bool(int index)> EditDemands;
    std::function<bool(int kind, int index)> EditSource;

    // The label font dialog; tests replace it. True with the chosen font.
    std::function<bool(TLabelFont& font)> ChooseFont;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ButtonClick(int row);
    void StepObject(int key, bool control);

    TPropEdit* editor_ = nullptr;
    TPropertyView view_;
};

// The one Property Editor of the program (the last one created), or none.
TPropEditForm* PropEditForm();

#endif
