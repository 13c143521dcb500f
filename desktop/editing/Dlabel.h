// Dlabel: the label entry box of the map's "Add Label" tool.
//
// A borderless one-line text box, 107 x 20 pixels, opens with its top-left
// corner at the click. Enter accepts the text, Esc or leaving the box
// cancels it; only one box is open on a window at a time.
#ifndef DLABEL_H
#define DLABEL_H

#include <QLineEdit>

#include <functional>

class TLabelEntry : public QLineEdit {
    Q_OBJECT
public:
    TLabelEntry(QWidget* parent, const QPoint& at, std::function<void(const QString&)> accepted);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Finish(bool accept);
    std::function<void(const QString&)> accepted_;
    bool done_ = false;
};

// Opens the box on the parent; `accepted` receives the text on Enter (which
// may be empty: the caller decides what an empty text means).
TLabelEntry* AskLabelText(QWidget* parent, const QPoint& at, std::function<void(const QString&)> accepted);

#endif
