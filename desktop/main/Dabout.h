// Dabout: the About box: the product name, the version and the build.
#ifndef DABOUT_H
#define DABOUT_H

#include <QDialog>

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

// Runs the About box ("about").
void ShowAboutBox(QWidget* parent);

#endif
