// The scan of calibration data files for the locations they name.
#include "Dcalib1.h"
#include "Udialogs.h"
#include "Uglobals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A failed open marks the test as failed but returns only from this helper, so the caller still
// runs on. The file is closed when the local QFile goes out of scope, so a scan made after the
// call sees all the bytes.
void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// Each test writes small data files into one temporary folder, scans them, and compares the
// resulting "name=1" entries and the messages caught by the scripted dialogs.
class TCalibScanTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Runs before every test and every data row, so messages counted in one never include
        // those of another. The folder, in contrast, is shared by them all.
        dialogs_ = TScriptedDialogs();
        SetDialogs(&dialogs_);
        QVERIFY(dir_.isValid());
    }
    void cleanup() { SetDialogs(nullptr); }

    void scan_lists_locations_of_lines_with_three_or_more_tokens_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("sites");
        // Of the four lines, "J1 0 50" and "J2 0 40" have three tokens and give an entry each; " 1
        // 51" and "2:30 52" have two and add none.
        QTest::newRow("three-token lines start locations, two-token lines do not")
            << QByteArray("J1 0 50\n 1 51\n2:30 52\nJ2 0 40\n")
            << QStringList{"J1=1", "J2=1"};
        QTest::newRow("two-token lines before the first location are ignored")
            << QByteArray("0 10\n1 11\nN5 1 12\n") << QStringList{"N5=1"};
        QTest::newRow("comments, blank lines, commas and tabs")
            << QByteArray("; field data of May\n\nA,0,1 ; first\n\tB\t0\t2\n;C 0 3\n")
            << QStringList{"A=1", "B=1"};
        QTest::newRow("a four-token line registers its location")
            << QByteArray("P7 0 1 2\n") << QStringList{"P7=1"};
        QTest::newRow("names are compared without regard to case; the first spelling stays")
            << QByteArray("Tank1 0 5\nj1 0 1\nTANK1 1 6\nJ1 1 2\n")
            << QStringList{"Tank1=1", "j1=1"};
        QTest::newRow("quotes group a name with blanks")
            << QByteArray("\"Main St\" 0 60\n") << QStringList{"Main St=1"};
        QTest::newRow("carriage returns end lines")
            << QByteArray("X 0 1\r\nY 0 2\r\n") << QStringList{"X=1", "Y=1"};
        // A comment longer than any buffer never leaks a tail into the data.
        QTest::newRow("a long comment is dropped whole")
            << (QByteArray(";") + QByteArray(300, 'c') + " Z 0 1\nK 0 1 ;" + QByteArray(300, 'c')
                + " Y 0 1\n")
            << QStringList{"K=1"};
        // A lone F1 byte followed by "o" is not valid UTF-8, so the name has to be read as
        // single-byte text. The next row spells the same letter as C3 B1 and must give the same
        // name.
        QTest::newRow("Windows-1252 names")
            << QByteArray("Ni\xF1o 0 1\n") << QStringList{QString::fromUtf8("Niño=1")};
        QTest::newRow("UTF-8 names")
            << QByteArray("Ni\xC3\xB1o 0 1\n") << QStringList{QString::fromUtf8("Niño=1")};
        QTest::newRow("an empty file") << QByteArray() << QStringList{};
        // The quoted empty string makes the line three tokens long, yet it yields no entry, and
        // the line after it is still read.
        QTest::newRow("a quoted empty name is no location")
            << QByteArray("\"\" 0 5\nJ1 0 1\n") << QStringList{"J1=1"};
    }
    void scan_lists_locations_of_lines_with_three_or_more_tokens()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, sites);
        const QString file = dir_.filePath("field.dat");
        WriteBytes(file, text);
        // The stale entry shows that the scan replaces the list instead of adding to it, even for
        // an empty file.
        QStringList found{"old=0"};
        QVERIFY(ScanCalibLocations(file, found));
        QCOMPARE(found, sites);
        QVERIFY(dialogs_.Messages.empty());
    }

    void missing_or_unreadable_files_give_their_message_and_no_locations()
    {
        QStringList sites{"J1=1"};
        const QString missing = dir_.filePath("none.dat");
        // A missing file gives a message but still returns true; only the file that exists and
        // cannot be read returns false below.
        QVERIFY(ScanCalibLocations(missing, sites));
        QVERIFY(sites.isEmpty());
        QCOMPARE(dialogs_.LastText(), "Calibration file " + missing + " does not exist.");

        sites = QStringList{"J1=1"};
        const QString folder = dir_.filePath("folder.dat");
        // A folder bearing the file's name exists but cannot be opened for reading as a file.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(!ScanCalibLocations(folder, sites));
        QVERIFY(sites.isEmpty());
        QCOMPARE(dialogs_.LastText(), "Could not access calibration file " + folder
                 + ".\r\rCheck that file is not in use by another program.");
        QCOMPARE(dialogs_.Messages.size(), std::size_t(2));
        QCOMPARE(dialogs_.Messages.front().Kind, TMsgKind::Error);
    }

    void an_empty_name_scans_nothing_and_says_nothing()
    {
        QStringList sites{"J1=0"};
        QVERIFY(ScanCalibLocations(QString(), sites));
        QVERIFY(sites.isEmpty());
        QVERIFY(dialogs_.Messages.empty());
    }

    void names_from_other_systems_and_moved_projects_are_found()
    {
        const QString file = dir_.filePath("moved.dat");
        WriteBytes(file, "J9 0 1\n");
        // A name stored with "\" by another system, no longer at its place,
        // is found by its base name in the project's folder.
        QStringList sites;
        QVERIFY(ScanCalibLocations("C:\\Data\\moved.dat", sites, dir_.path()));
        QCOMPARE(sites, QStringList{"J9=1"});
        QCOMPARE(CalibFileLocation("C:\\Data\\moved.dat", dir_.path()), file);
        // A relative name written with "\" is the same file.
        QVERIFY(QDir(dir_.path()).mkpath("sub"));
        WriteBytes(dir_.filePath("sub/inner.dat"), "J8 0 1\n");
        // With no project folder given, the result can come only from converting the separators.
        QCOMPARE(CalibFileLocation(dir_.path() + "\\sub\\inner.dat", QString()),
                 dir_.path() + "/sub/inner.dat");
    }

    void scanning_all_files_selects_every_location_again()
    {
        const QString pressure = dir_.filePath("p.dat");
        const QString flow = dir_.filePath("q.dat");
        WriteBytes(pressure, "J1 0 50\nJ2 0 48\n");
        WriteBytes(flow, "P1 0 12\n");
        // These arrays are global, so paths left in other slots would be scanned too.
        for (TCalibData& d : CalibNodeFiles) d = TCalibData();
        for (TCalibData& d : CalibLinkFiles) d = TCalibData();
        CalibNodeFiles[2].CalibPath = pressure;
        CalibLinkFiles[0].CalibPath = flow;
        ScanAllCalibLocations(QString());
        // Index 1 relies on the first scan having listed J2 second. The rescan must turn its 0
        // back into 1.
        CalibNodeFiles[2].CalibSites[1] = "J2=0";
        ScanAllCalibLocations(QString());
        QCOMPARE(CalibNodeFiles[2].CalibSites, (QStringList{"J1=1", "J2=1"}));
        QCOMPARE(CalibLinkFiles[0].CalibSites, QStringList{"P1=1"});
        // A slot without a path stays empty and raises no message.
        QVERIFY(CalibNodeFiles[0].CalibSites.isEmpty());
        QVERIFY(dialogs_.Messages.empty());
        CalibNodeFiles[2] = TCalibData();
        CalibLinkFiles[0] = TCalibData();
    }

private:
    TScriptedDialogs dialogs_;
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TCalibScanTest)
#include "calibscan_test.moc"
