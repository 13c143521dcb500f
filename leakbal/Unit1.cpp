/*
 * Builds a fixed-size form in code and runs one calibration from it. A click passes the three
 * input texts to leakbal::read_settings; only if they are accepted does leakbal::calibrate run,
 * inside the click handler itself. Progress comes back through a callback that fills the two
 * result boxes, and the closing message goes to the label at the bottom. The event loop is blocked
 * meanwhile, so the form must redraw itself.
 */
#include "Unit1.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "LeakBalance.h"

namespace {

// The parent owns the label and deletes it. The text is read as UTF-8 because captions such as
// "Diámetro" hold accented letters.
QLabel *label(QWidget *parent, const char *name, const char *text, int x, int y, int w = 200) {
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 17);
    return l;
}

QLineEdit *edit(QWidget *parent, const char *name, const char *text, int x, int y) {
    auto *e = new QLineEdit(QString::fromUtf8(text), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, 81, 21);
    return e;
}

}  // namespace

// A bound of 0 or less selects leakbal::MAX_PASSES: -3 gives the default, 5 stays 5.
TForm1::TForm1(QWidget *parent, int max_passes)
    : QWidget(parent), max_passes_(max_passes > 0 ? max_passes : leakbal::MAX_PASSES) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Programa ayuda para AQUORA"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(377, 350);

    Label1 = label(this, "Label1", "Arcnivo de entrada: in.inp", 16, 16, 340);
    Label11 = label(this, "Label11", "Archivo de salida: out.inp", 16, 36, 340);

    Label2 = label(this, "Label2", "Consumo medio:", 16, 76);
    Edit2 = edit(this, "Edit2", "0", 236, 72);
    Label5 = label(this, "Label5", "lps", 324, 76, 40);

    Label4 = label(this, "Label4", "Diámetro inicial de tubos para fugas:", 16, 108, 216);
    Edit3 = edit(this, "Edit3", "2", 236, 104);
    Label6 = label(this, "Label6", "mm", 324, 108, 40);

    Label3 = label(this, "Label3", "Fugas:", 16, 140);
    Edit4 = edit(this, "Edit4", "40", 236, 136);
    Label7 = label(this, "Label7", "%", 324, 140, 40);

    Button1 = new QPushButton(QStringLiteral("Ejecutar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(140, 172, 97, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    Label8 = label(this, "Label8", "Fugas calculadas:", 16, 220);
    Edit1 = edit(this, "Edit1", "0", 236, 216);
    Label9 = label(this, "Label9", "Diámetro medio calculado:", 16, 252);
    Edit5 = edit(this, "Edit5", "0", 236, 248);
    Label10 = label(this, "Label10", "mm", 324, 252, 40);
    // Only the program writes these two boxes; being disabled, they are also skipped by the Tab
    // key.
    for (QLineEdit *result : {Edit1, Edit5}) {
        result->setEnabled(false);
        result->setReadOnly(true);
    }

    Label12 = new QLabel(this);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label12->setGeometry(16, 282, 345, 60);
    Label12->setWordWrap(true);
    Label12->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Edit2->setFocus();
}

// Values are shown to five significant digits, so 39.987654 appears as 39.988. repaint() draws at
// once, where update() would wait for the event loop and hide the passes.
void TForm1::show_results(float leak_percent, float diameter) {
    Edit1->setText(QString::fromStdString(leakbal::format_number(leak_percent)));
    Edit5->setText(QString::fromStdString(leakbal::format_number(diameter)));
    Edit1->repaint();
    Edit5->repaint();
}

void TForm1::show_message(const QString &text) {
    Label12->setText(text);
    Label12->repaint();
}

void TForm1::Button1Click() {
    leakbal::Settings settings;
    std::string problem = leakbal::read_settings(Edit2->text().toStdString(), Edit3->text().toStdString(),
                                                 Edit4->text().toStdString(), settings);
    if (!problem.empty()) {
        show_message(QString::fromStdString(problem));
        return;
    }
    // Disabled only after the input is accepted, so a refused entry such as "2,5" can be corrected
    // and tried again.
    Button1->setEnabled(false);
    show_message(QString());
    leakbal::Result r = leakbal::calibrate(
        settings, leakbal::Files{},
        [this](float leak_percent, float diameter) { show_results(leak_percent, diameter); }, max_passes_);
    // The message is empty when the target is reached, which leaves the label blank.
    show_message(QString::fromStdString(r.message));
}
