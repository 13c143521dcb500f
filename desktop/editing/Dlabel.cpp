#include "Dlabel.h"

#include <QKeyEvent>

TLabelEntry::TLabelEntry(QWidget* parent, const QPoint& at, std::function<void(const QString&)> accepted)
    : QLineEdit(parent), accepted_(std::move(accepted))
{
    setObjectName("LabelEntry");
    setFrame(false);
    setGeometry(at.x(), at.y(), 107, 20);
}

void TLabelEntry::Finish(bool accept)
{
    if (done_) return;
    done_ = true;
    // Gone at once for anyone looking for the open box.
    setObjectName(QString());
    hide();
    deleteLater();
    if (accept && accepted_) accepted_(text());
}

void TLabelEntry::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Finish(true); return;
    case Qt::Key_Escape: Finish(false); return;
    default: QLineEdit::keyPressEvent(event);
    }
}

void TLabelEntry::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A popup (the input method's, a context menu) takes the focus for a
    // moment without ending the entry.
    if (event->reason() != Qt::PopupFocusReason) Finish(false);
}

TLabelEntry* AskLabelText(QWidget* parent, const QPoint& at, std::function<void(const QString&)> accepted)
{
    for (TLabelEntry* open : parent->findChildren<TLabelEntry*>(QString(), Qt::FindDirectChildrenOnly)) {
        open->blockSignals(true);
        open->close();
        open->deleteLater();
    }
    auto* entry = new TLabelEntry(parent, at, std::move(accepted));
    entry->show();
    entry->raise();
    entry->setFocus();
    return entry;
}
