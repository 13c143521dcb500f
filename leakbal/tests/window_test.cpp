// The leakbal window on the offscreen platform: its captions and controls,
// a run on "in.inp" in the working directory, and the messages for text that
// is not a number, a missing input file and a target not reached.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "Unit1.h"

namespace {

// LEAKBAL_FIXTURES has to expand to a string literal, as it is joined to "/" at compile time. It
// also needs to be an absolute path, because init() changes the working directory before a case
// calls this.
QString fixture(const char *name) { return QStringLiteral(LEAKBAL_FIXTURES "/") + QLatin1String(name); }

}  // namespace

// QtTest runs the private slots as cases, with init() before each and cleanup() after it, so a new
// slot becomes a case without being registered. The cases drive the form only through object names
// and the files in the working directory, so renaming a control breaks them.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // Yields null, after a warning, unless both the object name and the type T match a descendant
    // of the form.
    template <typename T>
    T *control(TForm1 &form, const char *name) {
        T *w = form.findChild<T *>(QLatin1String(name));
        if (!w) qWarning("no control %s", name);
        return w;
    }
    // Tries label, line edit and button in turn. An unknown name gives "<missing>" instead of a
    // null dereference, so a comparison fails with a readable value, even one that expects empty
    // text.
    QString text_of(TForm1 &form, const char *name) {
        if (auto *l = form.findChild<QLabel *>(QLatin1String(name))) return l->text();
        if (auto *e = form.findChild<QLineEdit *>(QLatin1String(name))) return e->text();
        if (auto *b = form.findChild<QPushButton *>(QLatin1String(name))) return b->text();
        return QStringLiteral("<missing>");
    }

    QTemporaryDir *dir_ = nullptr;
    QString previous_dir_;

private slots:
    void init() {
        // Each case runs in its own empty working directory.
        dir_ = new QTemporaryDir();
        QVERIFY(dir_->isValid());
        // Saved before the switch, so that cleanup() has a directory to go back to.
        previous_dir_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_->path()));
    }
    void cleanup() {
        // Step out before the delete: the QTemporaryDir destructor removes the directory, and some
        // platforms refuse to remove the current one. The next init() also needs a current path
        // that still exists.
        QDir::setCurrent(previous_dir_);
        delete dir_;
        dir_ = nullptr;
    }

    void captionsAndControls() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Programa ayuda para AQUORA"));
        QCOMPARE(form.size(), QSize(377, 350));
        QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
        const std::pair<const char *, const char *> texts[] = {
            {"Label1", "Arcnivo de entrada: in.inp"},
            {"Label11", "Archivo de salida: out.inp"},
            {"Label2", "Consumo medio:"},
            {"Edit2", "0"},
            {"Label5", "lps"},
            {"Label4", "Diámetro inicial de tubos para fugas:"},
            {"Edit3", "2"},
            {"Label6", "mm"},
            {"Label3", "Fugas:"},
            {"Edit4", "40"},
            {"Label7", "%"},
            {"Button1", "Ejecutar"},
            {"Label8", "Fugas calculadas:"},
            {"Edit1", "0"},
            {"Label9", "Diámetro medio calculado:"},
            {"Edit5", "0"},
            {"Label10", "mm"},
        };
        // QCOMPARE returns from the case at the first mismatch, so later entries go unchecked. The
        // conversion from UTF-8 matters for the accented captions.
        for (const auto &[name, text] : texts) QCOMPARE(text_of(form, name), QString::fromUtf8(text));
        for (const char *name : {"Edit1", "Edit5"}) {
            QLineEdit *e = control<QLineEdit>(form, name);
            QVERIFY(e);
            QVERIFY(!e->isEnabled());
            QVERIFY(e->isReadOnly());
        }
        // Edit2 must hold the focus once the window is shown, so the user can start typing there.
        QCOMPARE(form.focusWidget(), control<QLineEdit>(form, "Edit2"));
    }

    void runCalibratesInTheWorkingDirectory() {
        QVERIFY(QFile::copy(fixture("valley.inp"), QStringLiteral("in.inp")));
        TForm1 form;
        form.show();
        control<QLineEdit>(form, "Edit2")->setText(QStringLiteral("6"));
        control<QLineEdit>(form, "Edit3")->setText(QStringLiteral("1.5"));
        control<QLineEdit>(form, "Edit4")->setText(QStringLiteral("22.5"));
        QPushButton *button = control<QPushButton>(form, "Button1");
        // mouseClick delivers its events before it returns and nothing waits afterwards, so the
        // whole run has to finish inside the click handler.
        QTest::mouseClick(button, Qt::LeftButton);
        // A completed run leaves the button disabled, unlike refused text, which leaves it usable.
        QVERIFY(!button->isEnabled());
        // Numbers with "." whatever the locale of the process.
        QString leak = text_of(form, "Edit1");
        QString diameter = text_of(form, "Edit5");
        QVERIFY2(!leak.contains(QLatin1Char(',')), qPrintable(leak));
        bool ok = false;
        // With a target of 22.5, results from 22.4 to 22.6 pass. Text that does not parse gives 0
        // and misses by 22.5.
        QVERIFY(qAbs(QLocale::c().toDouble(leak, &ok) - 22.5) <= 0.1);
        QVERIFY(ok);
        QVERIFY(QLocale::c().toDouble(diameter, &ok) > 0.0);
        QVERIFY(ok);
        // Label12 carries the messages and must exist but stay empty after a successful run.
        QCOMPARE(text_of(form, "Label12"), QString());
        QVERIFY(QFile::exists(QStringLiteral("out.inp")));
        QVERIFY(QFile::exists(QStringLiteral("in.rpt")));
    }

    void textThatIsNotANumberIsRefused() {
        QVERIFY(QFile::copy(fixture("valley.inp"), QStringLiteral("in.inp")));
        TForm1 form;
        form.show();
        // A decimal comma is refused, not read as 2.5 or cut to 2.
        control<QLineEdit>(form, "Edit3")->setText(QStringLiteral("2,5"));
        QPushButton *button = control<QPushButton>(form, "Button1");
        QTest::mouseClick(button, Qt::LeftButton);
        QString message = text_of(form, "Label12");
        // The message names the faulty field by its caption, here the one of Edit3.
        QVERIFY2(message.contains(QString::fromUtf8("Diámetro inicial de tubos para fugas:")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("no es un número")), qPrintable(message));
        // Nothing ran: the button can be used again once the text is corrected.
        QVERIFY(button->isEnabled());
        QCOMPARE(text_of(form, "Edit1"), QStringLiteral("0"));
        QVERIFY(!QFile::exists(QStringLiteral("out.inp")));
        QVERIFY(!QFile::exists(QStringLiteral("in.rpt")));
    }

    void missingInputGivesAMessageAndNoOutput() {
        TForm1 form;
        form.show();
        control<QLineEdit>(form, "Edit2")->setText(QStringLiteral("6"));
        // in.inp was never copied and init() gave an empty directory, so the click finds no input.
        QTest::mouseClick(control<QPushButton>(form, "Button1"), Qt::LeftButton);
        QString message = text_of(form, "Label12");
        QVERIFY2(message.contains(QStringLiteral("No se puede leer el archivo de entrada in.inp")),
                 qPrintable(message));
        QVERIFY(!QFile::exists(QStringLiteral("out.inp")));
    }

    void passBoundEndsWithAMessage() {
        QVERIFY(QFile::copy(fixture("valley.inp"), QStringLiteral("in.inp")));
        // The second argument limits the calibration to one pass, too few to reach the default
        // target of 40.
        TForm1 form(nullptr, 1);
        form.show();
        control<QLineEdit>(form, "Edit2")->setText(QStringLiteral("6"));
        QTest::mouseClick(control<QPushButton>(form, "Button1"), Qt::LeftButton);
        QString message = text_of(form, "Label12");
        QVERIFY2(message.contains(QString::fromUtf8("1 pasadas de calibración")), qPrintable(message));
        // The one pass ran at D0 + 2.
        QCOMPARE(text_of(form, "Edit5"), QStringLiteral("4"));
        // Missing the target still writes the output file.
        QVERIFY(QFile::exists(QStringLiteral("out.inp")));
    }

    void unreachableTargetEndsWithAMessage() {
        // Consumption 0 and a file without emitters: no leak to calibrate.
        QVERIFY(QFile::copy(fixture("valley.inp"), QStringLiteral("in.inp")));
        TForm1 form;
        form.show();
        // Edit2 keeps its initial "0" and Edit4 still asks for 40.
        QTest::mouseClick(control<QPushButton>(form, "Button1"), Qt::LeftButton);
        QString message = text_of(form, "Label12");
        QVERIFY2(message.contains(QStringLiteral("No se puede alcanzar el porcentaje de fugas pedido")),
                 qPrintable(message));
        QVERIFY(QFile::exists(QStringLiteral("out.inp")));
    }
};

// Supplies main() and the application object that widgets need. Q_OBJECT is used in a .cpp file,
// so the generated .moc has to be included after the class.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
