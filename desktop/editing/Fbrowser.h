// Fbrowser: the "Browser" window, one of the two permanent children of the
// main window.
//
// For now the window is a shell: it remembers the category and item the main
// window points it at, and shows nothing else yet. The data browser with its
// lists and buttons replaces the body; the calls stay.
#ifndef FBROWSER_H
#define FBROWSER_H

#include <QWidget>

class QLabel;

class TBrowserForm : public QWidget {
    Q_OBJECT
public:
    explicit TBrowserForm(QWidget* parent = nullptr);

    // Forgets the previous project's lists.
    void ClearBrowser();
    // Shows the category's list with the item current (-1: none).
    void SetCurrentObject(int category, int index);
    int Category() const { return category_; }
    // Whether the shown category has a current item.
    bool HasCurrentItem() const;

private:
    QLabel* label_ = nullptr;
    int category_ = -1;
};

#endif
