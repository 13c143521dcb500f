#include "Fbrowser.h"

#include "Uglobals.h"

#include <QLabel>
#include <QVBoxLayout>

TBrowserForm::TBrowserForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle("Browser");
    setObjectName("BrowserForm");
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(label_);
    setMinimumSize(160, 200);
}

void TBrowserForm::ClearBrowser()
{
    category_ = -1;
    label_->clear();
}

void TBrowserForm::SetCurrentObject(int category, int index)
{
    category_ = category;
    if (category >= 0 && category < CATEGORY_COUNT) {
        CurrentCategory = category;
        CurrentIndex[category] = index;
        label_->setText(CategoryNames[category]);
    }
}

bool TBrowserForm::HasCurrentItem() const
{
    return category_ >= 0 && category_ < CATEGORY_COUNT && CurrentIndex[category_] >= 0;
}
