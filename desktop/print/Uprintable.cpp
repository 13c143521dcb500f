/*
 * Cross-casts a widget to its print or copy interface; a null widget gives nullptr.
 */
#include "Uprintable.h"

#include <QWidget>

TPrintable::~TPrintable() = default;
TCopyable::~TCopyable() = default;

TPrintable* PrintableOf(QWidget* widget)
{
    return dynamic_cast<TPrintable*>(widget);
}

TCopyable* CopyableOf(QWidget* widget)
{
    return dynamic_cast<TCopyable*>(widget);
}
