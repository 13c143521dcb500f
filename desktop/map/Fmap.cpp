#include "Fmap.h"

#include "Uglobals.h"

#include <QPainter>

TMapForm::TMapForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle("Network Map");
    setObjectName("MapForm");
    setMinimumSize(200, 150);
}

void TMapForm::ClearMap() {}

void TMapForm::RefreshMapView()
{
    update();
}

void TMapForm::SetTool(TMapTool tool)
{
    tool_ = tool;
}

void TMapForm::paintEvent(QPaintEvent*)
{
    // The background choice of the map options: 1 white, 2 pale yellow,
    // 3 silver, 4 black.
    static const QColor backgrounds[] = {Qt::white, Qt::white, QColor(255, 255, 224),
                                         QColor(192, 192, 192), Qt::black};
    const int index = DisplaySettings.BackgroundIndex;
    QPainter painter(this);
    painter.fillRect(rect(), index >= 1 && index <= 4 ? backgrounds[index] : Qt::white);
}
