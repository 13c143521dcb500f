// The one window of leakbal: the three input boxes, "Ejecutar", and the leak
// share and diameter reached. The procedure itself lives in LeakBalance.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // max_passes bounds the calibration passes of a run (leakbal::MAX_PASSES
    // when not given).
    explicit TForm1(QWidget *parent = nullptr, int max_passes = 0);

public slots:
    // Reads the boxes and runs the procedure once on "in.inp" in the working
    // directory; the button stays disabled afterwards. Text that is not a
    // number is refused with a message, and the button stays enabled.
    void Button1Click();

private:
    void show_results(float leak_percent, float diameter);
    void show_message(const QString &text);

    QLabel *Label1, *Label11;
    QLabel *Label2, *Label5, *Label4, *Label6, *Label3, *Label7;
    QLabel *Label8, *Label9, *Label10;
    QLabel *Label12;  // messages of the run
    QLineEdit *Edit2, *Edit3, *Edit4, *Edit1, *Edit5;
    QPushButton *Button1;
    int max_passes_;
};
