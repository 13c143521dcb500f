// What an input file says comes back out of the model unchanged: its bytes
// in the encoding it was written in, the options the engine reads that the
// model has no property for, and the old file when a new one cannot be
// written.
#include "Uexport.h"
#include "Ufileio.h"
#include "Uglobals.h"
#include "Uimport.h"
#include "Uutils.h"
#include "desktop_test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

QByteArray ReadBytes(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines of a file as bytes, without line ends.
QList<QByteArray> ByteLines(const QString& fileName) {
    QList<QByteArray> lines = ReadBytes(fileName).split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

// A network in Windows-1252: a title and IDs with accented letters, two of
// the IDs 15 bytes long in this encoding (16 in UTF-8) and alike but for
// their last letter.
const QByteArray Windows1252Network =
    "[TITLE]\n"
    "Red de Pe\xf1" "alol\xe9n \x96 a\xf1o 2024\n"
    "[JUNCTIONS]\n"
    " CA\xd1" "ADA_NORTE_01 10 5 ;cruce de la Alameda \xab" "centro\xbb\n"
    " CA\xd1" "ADA_NORTE_02 12 3\n"
    "[RESERVOIRS]\n"
    " EMBALSE_\xc1GUILA 60\n"
    "[PIPES]\n"
    " TUBER\xcd" "A_\xd1U\xd1OA_1 EMBALSE_\xc1GUILA CA\xd1" "ADA_NORTE_01 1000 300 100\n"
    " TUBER\xcd" "A_\xd1U\xd1OA_2 CA\xd1" "ADA_NORTE_01 CA\xd1" "ADA_NORTE_02 500 200 100\n"
    "[OPTIONS]\n"
    " Units LPS\n"
    " Headloss H-W\n"
    "[END]\n";

// The accented pieces of that file, as bytes.
const QList<QByteArray> Windows1252Pieces = {
    "Red de Pe\xf1" "alol\xe9n \x96 a\xf1o 2024", "CA\xd1" "ADA_NORTE_01", "CA\xd1" "ADA_NORTE_02",
    "EMBALSE_\xc1GUILA", "TUBER\xcd" "A_\xd1U\xd1OA_1", "TUBER\xcd" "A_\xd1U\xd1OA_2",
    "cruce de la Alameda \xab" "centro\xbb"};

int IndexOfNode(const QString& id) {
    int c = -1, i = -1;
    return ProjectNet.LookupNode(id, c, i) ? i : -1;
}

}  // namespace

class FileFidelityTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString File(const QString& name) const { return dir_.filePath(name); }

    // Writes the bytes as an input file and imports it into a new project.
    void ImportBytes(const QByteArray& bytes, const QString& name = "in.inp") {
        NewProject();
        QVERIFY(WriteBytes(File(name), bytes));
        QCOMPARE(LoadNetworkFile(File(name)), imSuccess);
    }

private slots:
    void initTestCase() { QVERIFY(UseDecimalCommaLocale()); }

    void windows1252FileIsWrittenBackInWindows1252() {
        ImportBytes(Windows1252Network);
        QCOMPARE(LastImportErrorCount(), 0);
        QCOMPARE(int(ProjectNet.Options.FileEncoding), int(teWindows1252));
        QCOMPARE(ProjectNet.Options.Title, QString::fromUtf8("Red de Peñalolén – año 2024"));
        QVERIFY(IndexOfNode(QString::fromUtf8("CAÑADA_NORTE_02")) >= 0);

        QVERIFY(WriteNetworkFile(File("out.inp"), true));
        const QByteArray written = ReadBytes(File("out.inp"));
        QVERIFY(!IsValidUtf8(written));
        for (const QByteArray& piece : Windows1252Pieces) QVERIFY2(written.contains(piece), piece.constData());
        // The title line is written as it was read, byte for byte.
        QCOMPARE(ByteLines(File("out.inp")).value(1), ByteLines(File("in.inp")).value(1));

        // Read again, the written file is in the same encoding, and writing
        // it once more gives the same lines wherever they hold accented
        // letters.
        ImportBytes(written, "again.inp");
        QCOMPARE(int(ProjectNet.Options.FileEncoding), int(teWindows1252));
        QVERIFY(WriteNetworkFile(File("again_out.inp"), true));
        auto accented = [](const QList<QByteArray>& lines) {
            QList<QByteArray> kept;
            for (const QByteArray& line : lines)
                if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                    kept << line;
            return kept;
        };
        const QList<QByteArray> first = accented(ByteLines(File("out.inp")));
        QVERIFY(!first.isEmpty());
        QCOMPARE(accented(ByteLines(File("again_out.inp"))), first);
    }

    // A file read as UTF-8 stays UTF-8, and the map and scenario files of a
    // Windows-1252 project are written in its encoding too.
    void everyExportUsesTheProjectsEncoding() {
        ImportBytes("[TITLE]\nPeñalolén\n[JUNCTIONS]\n ÑUÑOA 1\n[END]\n");
        QCOMPARE(int(ProjectNet.Options.FileEncoding), int(teUtf8));
        QVERIFY(WriteNetworkFile(File("utf8.inp"), true));
        QVERIFY(ReadBytes(File("utf8.inp")).contains("\n \xc3\x91U\xc3\x91OA "));

        ImportBytes(Windows1252Network);
        ProjectNet.NodeAt(ocJunction, 0)->X = 1.0f;
        ProjectNet.NodeAt(ocJunction, 0)->Y = 2.0f;
        QVERIFY(WriteMapFile(File("map.map")));
        QVERIFY(ReadBytes(File("map.map")).contains("\n CA\xd1" "ADA_NORTE_01 "));
        TScenarioGroups groups;
        groups.Demands = true;
        QVERIFY(WriteScenarioFile(File("s.scn"), {QString::fromUtf8("año")}, groups));
        const QByteArray scenario = ReadBytes(File("s.scn"));
        QVERIFY(scenario.startsWith(";a\xf1o\n"));
        QVERIFY(scenario.contains("\n CA\xd1" "ADA_NORTE_02 "));
    }

    // Bytes that are neither UTF-8 nor sensible text still read, as
    // Windows-1252, and come back unchanged: also the five bytes that the
    // code page leaves unassigned.
    void bytesThatAreNoTextReadAsWindows1252AndComeBack() {
        QByteArray title("\xff\xfe\x81\x8d\x8f\x90\x9d\xc3(\x80\x9f\x01", 12);
        const QByteArray text = "[TITLE]\n" + title + "\n[JUNCTIONS]\n J\x9d\xc3 10\n[END]\n";
        ImportBytes(text);
        QCOMPARE(LastImportErrorCount(), 0);
        QCOMPARE(int(ProjectNet.Options.FileEncoding), int(teWindows1252));
        QCOMPARE(ProjectNet.Count(ocJunction), 1);
        QVERIFY(WriteNetworkFile(File("out.inp"), false));
        const QList<QByteArray> lines = ByteLines(File("out.inp"));
        QCOMPARE(lines.value(1), title);
        QVERIFY(ReadBytes(File("out.inp")).contains("\n J\x9d\xc3 "));
    }

    // Every byte value reads as one Windows-1252 character and is written
    // back as the same byte; the euro sign and the curly quotes are the code
    // page's own characters.
    void everyByteSurvivesWindows1252() {
        QByteArray all;
        for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
        TTextEncoding encoding = teUtf8;
        const QString text = DecodeFileText(all, encoding);
        QCOMPARE(int(encoding), int(teWindows1252));
        QCOMPARE(text.size(), qsizetype(256));
        QCOMPARE(text.at(0x80), QChar(0x20AC));
        QCOMPARE(text.at(0x93), QChar(0x201C));
        QCOMPARE(text.at(0xD1), QChar(0x00D1));
        QByteArray back;
        QVERIFY(EncodeText(text, teWindows1252, back));
        QCOMPARE(back, all);
        QCOMPARE(DecodeText(back, teWindows1252), text);
        QCOMPARE(DecodeText("\xc3\x91", teUtf8), QString::fromUtf8("Ñ"));
        QCOMPARE(DecodeText("\xc3\x91", teWindows1252), QString::fromUtf8("Ã‘"));
        QCOMPARE(EncodedLength(QString::fromUtf8("Ñ€"), teWindows1252), qsizetype(2));
        QCOMPARE(EncodedLength(QString::fromUtf8("Ñ€"), teUtf8), qsizetype(5));
        QCOMPARE(EncodedLength(QString::fromUtf8("Ω"), teWindows1252), qsizetype(-1));
    }

    // A UTF-8 byte order mark is not part of the text: the engine would
    // take it for data before the first section.
    void byteOrderMarkIsDropped() {
        ImportBytes("\xEF\xBB\xBF[TITLE]\nPe\xc3\xb1" "a\n[JUNCTIONS]\n J1 1\n");
        QCOMPARE(int(ProjectNet.Options.FileEncoding), int(teUtf8));
        QCOMPARE(ProjectNet.Options.Title, QString::fromUtf8("Peña"));
        QVERIFY(WriteNetworkFile(File("out.inp"), false));
        QVERIFY(ReadBytes(File("out.inp")).startsWith("[TITLE]\nPe\xc3\xb1" "a\n"));
    }

    // The project file keeps the encoding: a project saved and opened again
    // writes the same input file bytes.
    void projectFileKeepsTheEncodingAndTheKeptOptions() {
        ImportBytes(Windows1252Network + "[OPTIONS]\n CHECKFREQ 3\n Unbalanced Continue 4\n");
        QVERIFY(WriteNetworkFile(File("before.inp"), true));
        QCOMPARE(WriteProjectFile(File("p.net")), svSuccess);
        PrepareProject();
        QCOMPARE(int(ProjectNet.Options.FileEncoding), int(teUtf8));
        QCOMPARE(ReadProjectFile(File("p.net")), prSuccess);
        QCOMPARE(int(ProjectNet.Options.FileEncoding), int(teWindows1252));
        QVERIFY(WriteNetworkFile(File("after.inp"), true));
        QCOMPARE(ReadBytes(File("after.inp")), ReadBytes(File("before.inp")));

        // A new project is UTF-8 and keeps nothing of the old file.
        NewProject();
        QCOMPARE(int(ProjectNet.Options.FileEncoding), int(teUtf8));
        QVERIFY(ProjectNet.Options.KeptOptions.isEmpty());
        QVERIFY(ProjectNet.Options.ContinueTrials.isEmpty());
    }

    // The engine keeps 15 bytes of an ID in the file's encoding: a new ID is
    // measured in those bytes.
    void newIdIsMeasuredInTheBytesOfTheFilesEncoding_data() {
        QTest::addColumn<bool>("windows1252");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        const QString ok;
        const QString invalid = "Invalid Property Value";
        QTest::newRow("15 letters with Ñ, Windows-1252") << true << QString::fromUtf8("CAÑADA_NORTE_03") << ok;
        QTest::newRow("15 letters with Ñ, UTF-8") << false << QString::fromUtf8("CAÑADA_NORTE_03") << invalid;
        QTest::newRow("14 letters with Ñ, UTF-8") << false << QString::fromUtf8("CAÑADA_NORTE_3") << ok;
        QTest::newRow("16 plain letters") << true << QString("ABCDEFGHIJKLMNOP") << invalid;
        QTest::newRow("15 plain letters") << false << QString("ABCDEFGHIJKLMNO") << ok;
        QTest::newRow("a letter Windows-1252 lacks") << true << QString::fromUtf8("NODO_Ω") << invalid;
        QTest::newRow("a blank") << true << QString("A B") << invalid;
        QTest::newRow("empty") << true << QString() << invalid;
        QTest::newRow("another node's, other case") << true << QString::fromUtf8("cañada_norte_02")
                                                    << QString::fromUtf8("Node cañada_norte_02 already exists.");
        QTest::newRow("its own, other case") << true << QString::fromUtf8("cañada_norte_01") << ok;
    }
    void newIdIsMeasuredInTheBytesOfTheFilesEncoding() {
        QFETCH(bool, windows1252);
        QFETCH(QString, id);
        QFETCH(QString, message);
        ImportBytes(windows1252 ? Windows1252Network : QByteArray("[JUNCTIONS]\n A 1\n B 1\n"));
        QCOMPARE(int(ProjectNet.Options.FileEncoding), int(windows1252 ? teWindows1252 : teUtf8));
        QString refusal;
        QCOMPARE(CheckNewId(ocJunction, 0, id, refusal), message.isEmpty());
        QCOMPARE(refusal, message);
    }

    void linkIdAlreadyTakenIsRefused() {
        ImportBytes(Windows1252Network);
        QString refusal;
        QVERIFY(!CheckNewId(ocPipe, 0, QString::fromUtf8("tubería_ñuñoa_2"), refusal));
        QCOMPARE(refusal, QString::fromUtf8("Link tubería_ñuñoa_2 already exists."));
        // Node and link IDs are separate name spaces.
        QVERIFY(CheckNewId(ocPipe, 0, QString::fromUtf8("CAÑADA_NORTE_01"), refusal));
    }

    // A character that the file's encoding cannot hold fails the export
    // with a message naming it and its line, and the old file stays.
    void failedExportLeavesTheOldFile() {
        ImportBytes(Windows1252Network);
        const QString target = File("kept.inp");
        QVERIFY(WriteNetworkFile(target, true));
        const QByteArray before = ReadBytes(target);
        ProjectNet.NodeAt(ocJunction, 1)->PropValues[slot::Comment] = QString::fromUtf8("válvula Ω");
        QString error;
        QVERIFY(!WriteNetworkFile(target, true, &error));
        QCOMPARE(error, "Cannot write file " + target +
                            QString::fromUtf8(": line 7 holds the character 'Ω', which its Windows-1252 "
                                              "encoding cannot hold."));
        QCOMPARE(ReadBytes(target), before);
        // No temporary file is left beside it.
        const QStringList names = QDir(dir_.path()).entryList({"kept*"}, QDir::Files);
        QCOMPARE(names, QStringList{"kept.inp"});
    }

    // Every [OPTIONS] keyword the engine reads imports without error; those
    // without a property come back as they were written, after the others,
    // and none of them changes an option the model has.
    void optionsTheEngineReadsAreKept_data() {
        QTest::addColumn<QString>("line");
        for (const char* line :
             {"CHECKFREQ 2", "MAXCHECK 10", "DAMPLIMIT 0.01", "HEADERROR 0.0001", "FLOWCHANGE 0.5",
              "HTOL 0.0005", "QTOL 0.0001", "RQTOL 1e-7", "Pressure kPa", "PRESSURE EXPONENT 0.5",
              "DEMAND MODEL DDA", "MINIMUM PRESSURE 0", "REQUIRED PRESSURE 0.1", "DEMAND MODEL PDA",
              "MINIMUM PRESSURE 20", "REQUIRED PRESSURE 35.5", "PRESSURE EXPONENT 0.65", "Hydraulics SAVE run.hyd",
              "VERIFY check.inp"})
            QTest::newRow(line) << QString(line);
    }
    void optionsTheEngineReadsAreKept() {
        QFETCH(QString, line);
        const QString text = "[JUNCTIONS]\n J1 1\n[OPTIONS]\n Headloss D-W\n Demand Multiplier 2\n " + line +
                             "   ;a note\n Trials 50\n";
        ImportBytes(text.toUtf8());
        QCOMPARE(LastImportErrorCount(), 0);
        QCOMPARE(ProjectNet.Options.PropValues[opt::Headloss], QString("D-W"));
        QCOMPARE(ProjectNet.Options.PropValues[opt::DemandMult], QString("2"));
        QCOMPARE(ProjectNet.Options.PropValues[opt::Trials], QString("50"));
        QVERIFY(WriteNetworkFile(File("out.inp"), false));
        const QStringList lines = ReadLines(File("out.inp"));
        const qsizetype tolerance = lines.indexOf(QRegularExpression("^ Tolerance .*"));
        QVERIFY(tolerance > 0);
        QCOMPARE(lines.value(tolerance + 1), " " + line);
        QCOMPARE(lines.filter(line).size(), 1);
    }

    void continueTrialsAreKept_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("written");
        QTest::newRow("with a count") << "Unbalanced Continue 5" << " Unbalanced         \tContinue 5";
        QTest::newRow("without") << "Unbalanced Continue" << " Unbalanced         \tContinue 10";
        QTest::newRow("stop") << "Unbalanced Stop" << " Unbalanced         \tStop";
    }
    void continueTrialsAreKept() {
        QFETCH(QString, line);
        QFETCH(QString, written);
        ImportBytes(("[JUNCTIONS]\n J1 1\n[OPTIONS]\n " + line + "\n").toUtf8());
        QVERIFY(WriteNetworkFile(File("out.inp"), false));
        QVERIFY2(ReadLines(File("out.inp")).contains(written), qPrintable(ReadLines(File("out.inp")).join('\n')));
    }
};

QTEST_GUILESS_MAIN(FileFidelityTest)
#include "file_fidelity_test.moc"
