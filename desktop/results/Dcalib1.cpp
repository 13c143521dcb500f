/*
 * Keeps the registry of seven calibration file names usable: it finds each file on disk, reads its
 * lines, and lists the locations it names. The scan resolves a name with CalibFileLocation, loads
 * it with ReadCalibLines, splits each line with CalibLineTokens and fills the CalibSites of the
 * entry. The dialog works on a copy of the names, so nothing in the registry changes until
 * EditCalibrationData stores them after OK. Storing has to come before scanning, because the scan
 * takes its paths from the registry. Positions 0-3 are node files and 4-6 link files throughout.
 */
#include "Dcalib1.h"

#include "Udialogs.h"
#include "Uglobals.h"
#include "Uutils.h"

#include "Ueditors.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QSet>

// The result may still name no file, so callers test it for existence again. Example: with the
// project in /home/nets, C:\data\flow.dat is tried as it stands, then as C:/data/flow.dat, then as
// /home/nets/flow.dat.
QString CalibFileLocation(const QString& name, const QString& projectDir)
{
    if (name.isEmpty() || QFileInfo::exists(name))
        return name;
    QString portable = name;
    portable.replace('\\', '/');
    if (QFileInfo::exists(portable))
        return portable;
    if (!projectDir.isEmpty()) {
        // The base name is taken from the slash form, since a platform that does not treat "\" as
        // a separator would see the whole stored path as one file name.
        const QString moved = QDir(projectDir).filePath(QFileInfo(portable).fileName());
        if (QFileInfo::exists(moved))
            return moved;
    }
    return portable;
}

bool ReadCalibLines(const QString& fileName, QStringList& lines)
{
    lines.clear();
    QFile file(fileName);
    // A folder counts as unreadable, and `lines` is already empty by then, so a failed call leaves
    // no lines of an earlier file behind.
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        return false;
    TTextEncoding encoding = teUtf8;
    const QString text = DecodeFileText(file.readAll(), encoding);
    // readAll has no failure result of its own; a read that broke off shows only in the file's
    // error state, and its partial text must not pass for the whole file.
    if (file.error() != QFileDevice::NoError)
        return false;
    lines = text.split('\n');
    for (QString& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // A closing line end leaves one empty string after the split: "a\r\nb\r\n" gives "a", "b" and
    // "". Only that one goes, so earlier blank lines keep their place; an empty file ends with no
    // lines at all.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return true;
}

QStringList CalibLineTokens(const QString& line)
{
    // The whole comment goes, however long, so that no tail of it is ever
    // taken for data.
    const qsizetype semicolon = line.indexOf(';');
    // The cut comes before the split, so a ";" inside double quotes starts a comment too.
    return SplitTokens(semicolon < 0 ? line : line.left(semicolon));
}

bool ScanCalibLocations(const QString& name, QStringList& sites, const QString& projectDir)
{
    sites.clear();
    if (name.isEmpty())
        return true;
    const QString location = CalibFileLocation(name, projectDir);
    if (!QFileInfo::exists(location)) {
        // The message shows the name as registered, not the resolved location, so that the user
        // recognises it.
        ShowError("Calibration file " + name + " does not exist.");
        return true;
    }
    QStringList lines;
    if (!ReadCalibLines(location, lines)) {
        ShowError("Could not access calibration file " + name + "." + "\r\r"
                  + "Check that file is not in use by another program.");
        return false;
    }
    // Locations are told apart without regard to case; the set keeps the
    // scan linear in the lines however many locations there are.
    QSet<QString> seen;
    for (const QString& line : std::as_const(lines)) {
        const QStringList tokens = CalibLineTokens(line);
        // Only a line with a location has three tokens or more. This passes over "time value"
        // lines, which belong to a location already seen, and blank or pure comment lines.
        if (tokens.size() < 3)
            continue;
        const QString& id = tokens.front();
        // A quoted empty name ("" 0 5) names no location.
        if (id.isEmpty() || seen.contains(id.toCaseFolded()))
            continue;
        // The folded form serves only for comparison; the list keeps the spelling met first. "J1 0
        // 5" followed by "j1 1 6" gives the single entry "J1=1".
        seen.insert(id.toCaseFolded());
        sites.append(id + "=1");
    }
    return true;
}

namespace {
// Empty until the first full scan. CalibProjectDir hands out a reference to it, so a held
// reference follows later scans.
QString LastCalibProjectDir;
}

const QString& CalibProjectDir()
{
    return LastCalibProjectDir;
}

// The results of the single scans are ignored on purpose of completeness: one file that cannot be
// read shows its message and the remaining files are still scanned.
void ScanAllCalibLocations(const QString& projectDir)
{
    LastCalibProjectDir = projectDir;
    for (TCalibData& data : CalibNodeFiles)
        ScanCalibLocations(data.CalibPath, data.CalibSites, projectDir);
    for (TCalibData& data : CalibLinkFiles)
        ScanCalibLocations(data.CalibPath, data.CalibSites, projectDir);
}

// ------------------------------------------------------------------------
// The registry

std::array<QString, 7> CalibFileNames()
{
    std::array<QString, 7> names;
    for (int k = 0; k < 4; ++k)
        names[k] = CalibNodeFiles[k].CalibPath;
    for (int k = 0; k < 3; ++k)
        names[4 + k] = CalibLinkFiles[k].CalibPath;
    return names;
}

// The inverse of CalibFileNames: position 5, for example, goes to CalibLinkFiles[1]. The modified
// flag is only ever raised here, so an unchanged set of names leaves earlier changes marked.
bool StoreCalibFileNames(const std::array<QString, 7>& names)
{
    bool changed = false;
    for (int k = 0; k < 7; ++k) {
        const QString name = names[k].trimmed();
        QString& stored = k < 4 ? CalibNodeFiles[k].CalibPath : CalibLinkFiles[k - 4].CalibPath;
        if (name != stored) {
            stored = name;
            changed = true;
        }
    }
    if (changed)
        ProjectModified = true;
    return changed;
}

// Entry 1 reads row 5 of the node table, and entry 5 reads row 5 - 4 + 6 = 7 of the link table.
QString CalibVariableCaption(int entry)
{
    return QString::fromUtf8(entry < 4 ? NodeVarTable[entry + 4].Caption
                                       : LinkVarTable[entry - 4 + 6].Caption);
}

QHBoxLayout* CalibDialogButtons(QDialog* dialog, int helpContext, std::function<void()> accept)
{
    auto* ok = new QPushButton("OK", dialog);
    ok->setObjectName("BtnOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", dialog);
    cancel->setObjectName("BtnCancel");
    auto* help = new QPushButton("&Help", dialog);
    help->setObjectName("BtnHelp");
    // An empty std::function throws when called, so the default is put in before the connection
    // takes the function over.
    if (!accept)
        accept = [dialog] { dialog->accept(); };
    QObject::connect(ok, &QPushButton::clicked, dialog, std::move(accept));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, dialog, [dialog, helpContext] {
        if (EditorHooks().ShowHelp)
            EditorHooks().ShowHelp(helpContext, dialog);
    });
    // The row has no parent yet; it gets its owner when the caller adds it to the dialog's layout.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}

// ------------------------------------------------------------------------
// TCalibDataForm

TCalibDataForm::TCalibDataForm(const std::array<QString, 7>& names, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("CalibDataForm");
    setWindowTitle("Calibration Data");
    OpenInEditor = [](const QString& fileName) {
        // The file goes to the desktop's opener as one argument: no shell,
        // so no name can act as a command.
        QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    };

    grid_ = new QTableWidget(7, 2, this);
    grid_->setObjectName("StringGrid1");
    grid_->setHorizontalHeaderLabels({"Parameter", "Name of Calibration File"});
    grid_->verticalHeader()->hide();
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (int k = 0; k < 7; ++k) {
        auto* caption = new QTableWidgetItem(CalibVariableCaption(k));
        // Enabled but not editable: without this the edit triggers set above would open captions
        // for typing as well.
        caption->setFlags(Qt::ItemIsEnabled);
        grid_->setItem(k, 0, caption);
        grid_->setItem(k, 1, new QTableWidgetItem(names[k]));
    }
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setMinimumWidth(460);
    // Every row visible without scrolling.
    int height = grid_->horizontalHeader()->sizeHint().height() + 2 * grid_->frameWidth();
    for (int k = 0; k < 7; ++k)
        height += grid_->rowHeight(k);
    grid_->setFixedHeight(height);
    grid_->setCurrentCell(0, 1);
    // A click on a caption makes its row current, and EditCurrentCell then moves on to the file
    // cell of that row.
    connect(grid_, &QTableWidget::cellClicked, this, [this] { EditCurrentCell(); });

    browseButton_ = new QPushButton("&Browse", this);
    browseButton_->setObjectName("BtnBrowse");
    editButton_ = new QPushButton("&Edit", this);
    editButton_->setObjectName("BtnEdit");
    connect(browseButton_, &QPushButton::clicked, this, [this] { BrowseClick(); });
    connect(editButton_, &QPushButton::clicked, this, [this] { EditClick(); });

    QHBoxLayout* buttons = CalibDialogButtons(this, HELP_CONTEXT, [this] {
        // The edit in progress counts: leaving its cell commits it.
        grid_->setCurrentIndex(QModelIndex());
        accept();
    });

    auto* side = new QVBoxLayout;
    side->addWidget(browseButton_);
    side->addWidget(editButton_);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(grid_, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

// Reads the committed cell texts, untrimmed. Text still in an open editor is missing, which is why
// the OK handler closes the editor before it accepts.
std::array<QString, 7> TCalibDataForm::Names() const
{
    std::array<QString, 7> names;
    for (int k = 0; k < 7; ++k)
        names[k] = grid_->item(k, 1)->text();
    return names;
}

void TCalibDataForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen, and the current cell open for typing.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The zero timer puts the editor off until control is back in the event loop, after the show
    // event has been dealt with.
    QTimer::singleShot(0, this, [this] { EditCurrentCell(); });
}

void TCalibDataForm::EditCurrentCell(int row)
{
    // With no current cell currentRow() is -1, and the first row is taken.
    if (row < 0)
        row = std::max(0, grid_->currentRow());
    grid_->setCurrentCell(row, 1);
    grid_->editItem(grid_->item(row, 1));
}

void TCalibDataForm::BrowseClick()
{
    TFileRequest request;
    request.Title = "Select a Calibration File";
    request.Filter = "Data files (*.DAT)|*.DAT|All files|*.*";
    // The row must be read before the current index is cleared further down; after that
    // currentRow() would give -1 and the name would land in row 0.
    const int row = std::max(0, grid_->currentRow());
    const QString current = grid_->item(row, 1)->text().trimmed();
    if (!current.isEmpty())
        request.Directory = QFileInfo(current).absolutePath();
    const TFileAnswer answer = Dialogs().OpenFile(request);
    if (answer.FileName.isEmpty())
        return;
    grid_->setCurrentIndex(QModelIndex());  // commits and closes an open editor
    // Set only once the editor is closed, as a later commit would overwrite the chosen name with
    // the old text.
    grid_->item(row, 1)->setText(answer.FileName);
    EditCurrentCell(row);
}

void TCalibDataForm::EditClick()
{
    const int row = std::max(0, grid_->currentRow());
    const QString name = grid_->item(row, 1)->text().trimmed();
    if (!name.isEmpty() && OpenInEditor)
        OpenInEditor(CalibFileLocation(name, ProjectDir));
}

bool EditCalibrationData(const QString& projectDir, QWidget* parent)
{
    TCalibDataForm form(CalibFileNames(), parent);
    form.ProjectDir = projectDir;
    if (Dialogs().Exec(&form, "calib-data") != 1)
        return false;
    // Whether a name changed does not matter for the scan, since the contents of a file may have
    // changed under the same name. The scan rebuilds the lists, so every location is selected
    // again.
    StoreCalibFileNames(form.Names());
    ScanAllCalibLocations(projectDir);
    return true;
}
