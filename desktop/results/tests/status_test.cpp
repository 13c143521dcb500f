// The "Status Report" window: the lines of a report file through the
// line-offset index, the first line selected, the prefix find, the fonts.
#include "Fstatus.h"
#include "Uinifile.h"
#include "desktop_test_support.h"

#include <QApplication>
#include <QFontInfo>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

// Checks the status report's two layers: the line model, which is loaded from a file and read back
// line by line, and the window, which loads a report and keeps one selected line. Each test writes
// a small file into a temporary directory that the test object owns, loads it and compares lines
// or the selection. Finds start from the selection a load leaves, so the load has to come first.
// The window is also checked as a single instance and for its font, which follows a global
// preference.
class StatusTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString file = dir_.filePath(name);
        WriteBytes(file, bytes);
        return file;
    }

private slots:
    void linesAsInTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("line feeds") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("carriage returns") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("no last line end") << QByteArray("a\n\nc") << QStringList{"a", "", "c"};
        // The form feed stands alone on its line and comes back as an empty line, so the page
        // break still counts in the line numbers.
        QTest::newRow("page break") << QByteArray("x\n\f\n  Page 2\n") << QStringList{"x", "", "  Page 2"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("utf-8 ids") << QByteArray("  Node \xc3\x91" "1\n") << QStringList{QString::fromUtf8("  Node Ñ1")};
    }
    void linesAsInTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        NewProject();
        TReportLines model;
        QVERIFY(model.Load(Write("lines.rpt", bytes)));
        QStringList got;
        for (int i = 0; i < model.LineCount(); ++i) got << model.Line(i);
        QCOMPARE(got, lines);
    }

    void findIgnoresCaseAndMatchesPrefixesOnly()
    {
        NewProject();
        TStatusForm form;
        form.RefreshStatusReport(Write("find.rpt", "  Page 1\n  Note: no WARNING: here\n"
                                                   "  warning: first\n  WARNING: second\n"));
        QCOMPARE(form.SelectedLine(), 0);
        QVERIFY(form.FindLine("  WARNING:"));
        QCOMPARE(form.SelectedLine(), 2);
        // A failed find returns false and leaves the earlier selection at 2.
        QVERIFY(!form.FindLine("  Error"));
        QCOMPARE(form.SelectedLine(), 2);
    }

    void aMillionLines()
    {
        NewProject();
        QByteArray bytes;
        // The longest line here takes 28 bytes, so 40 per line keeps the array from growing again
        // during the loop.
        bytes.reserve(40 * 1000000);
        for (int i = 0; i < 1000000; ++i) bytes += "  Line " + QByteArray::number(i) + " of the report\n";
        bytes += "  WARNING: at the end\n";
        TStatusForm form;
        form.resize(500, 300);
        form.show();
        form.RefreshStatusReport(Write("big.rpt", bytes));
        QCOMPARE(form.Lines()->LineCount(), 1000001);
        QCOMPARE(form.Lines()->Line(999999), QString("  Line 999999 of the report"));
        QCOMPARE(form.SelectedLine(), 0);
        QVERIFY(form.FindLine("  warning:"));
        // The counted lines take indexes 0 to 999999, so the warning is at 1000000.
        QCOMPARE(form.SelectedLine(), 1000000);
    }

    void missingFileGivesAnEmptyList()
    {
        TStatusForm form;
        form.RefreshStatusReport(dir_.filePath("none.rpt"));
        QCOMPARE(form.Lines()->LineCount(), 0);
        // With no line to select, the selection is -1 rather than 0.
        QCOMPARE(form.SelectedLine(), -1);
    }

    void oneWindowAtATime()
    {
        QVERIFY(!TStatusForm::Instance());
        {
            TStatusForm form;
            QCOMPARE(TStatusForm::Instance(), &form);
            QCOMPARE(form.windowTitle(), QString("Status Report"));
        }
        QVERIFY(!TStatusForm::Instance());
    }

    void fixedPitchFontBoldByPreference()
    {
        for (bool bold : {false, true}) {
            Preferences.BoldFonts = bold;
            TStatusForm form;
            const QFontInfo info(form.List()->font());
            QVERIFY(info.fixedPitch());
            QCOMPARE(info.bold(), bold);
        }
        // The preference is global and would otherwise stay bold after the loop's last pass.
        Preferences.BoldFonts = false;
    }
};

int main(int argc, char** argv)
{
    UseDecimalCommaLocale();
    QApplication app(argc, argv);
    StatusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "status_test.moc"
