/*
 * Builds a small dialog of fixed size from centred labels, a rule and an OK button, and runs it
 * through the shared dialog service under the name "about".
 */
#include "Dabout.h"

#include "Udialogs.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const char* const ProductName = "AQUORA 2";
const char* const VersionText = "Version 2.0";
const char* const BuildText = "Build 2.00.06";
const char* const PurposeText = "Modelling of pressurised water-distribution networks";
}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString("About ") + ProductName);

    auto* product = new QLabel(ProductName, this);
    QFont big = product->font();
    // Scaled from the label's own font, so the heading follows the system's font size: 10 points
    // become 22.
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    product->setFont(big);
    product->setAlignment(Qt::AlignCenter);

    auto* purpose = new QLabel(PurposeText, this);
    purpose->setAlignment(Qt::AlignCenter);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    auto* version = new QLabel(VersionText, this);
    version->setAlignment(Qt::AlignCenter);
    auto* build = new QLabel(BuildText, this);
    build->setAlignment(Qt::AlignCenter);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(product);
    layout->addWidget(purpose);
    layout->addSpacing(6);
    layout->addWidget(rule);
    layout->addSpacing(6);
    layout->addWidget(version);
    layout->addWidget(build);
    layout->addSpacing(10);
    layout->addWidget(buttons);
    // Taken last, since the hint is computed from the rows in the layout. 320 is only a floor for
    // the width: a hint of 280 x 200 gives 320 x 200, one of 400 x 200 stays.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

void ShowAboutBox(QWidget* parent) {
    // Lives on the stack; its labels and layout are its children and go with it.
    TAboutBox box(parent);
    Dialogs().Exec(&box, "about");
}
