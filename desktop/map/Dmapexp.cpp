/*
 * Asks for an export kind and a file name, then writes the network map in that form. ExportMap
 * drives it: the form yields a kind and a junction style, the kind picks the save dialog's filter
 * and extension, and WriteMapExport hands the name to the writer for that kind. The kind numbers
 * double as radio button ids, so the order of the labels must match TMapExportKind. Cancelling
 * either dialog ends the command before anything is written.
 */
#include "Dmapexp.h"

#include "Dmap.h"
#include "Udialogs.h"
#include "Udxf.h"
#include "Uexport.h"
#include "Umapcanvas.h"
#include "Umapexport.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TMapExportForm::TMapExportForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Map Export");
    setObjectName("MapExportForm");
    auto* kindBox = new QGroupBox("Export Map To:", this);
    auto* kindLayout = new QVBoxLayout(kindBox);
    kinds_ = new QButtonGroup(this);
    const char* kinds[] = {"Text File (.map)", "Scalable Vector Graphics (.svg)",
                           "Drawing Exchange File (.dxf)"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(kinds[i], kindBox);
        kinds_->addButton(button, i);
        kindLayout->addWidget(button);
    }
    junctionBox_ = new QGroupBox("Draw Junctions As:", this);
    auto* styleLayout = new QVBoxLayout(junctionBox_);
    styles_ = new QButtonGroup(this);
    const char* styles[] = {"Open circles", "Filled circles", "Filled squares"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(styles[i], junctionBox_);
        styles_->addButton(button, i);
        styleLayout->addWidget(button);
    }
    styles_->button(0)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowMapDialogHelp(280, this); });
    // The signal comes for the button switched off as well as for the one switched on, so the
    // handler ignores its arguments and asks Kind.
    connect(kinds_, &QButtonGroup::idToggled, this, [this](int, bool) {
        junctionBox_->setVisible(Kind() == mxDxf);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kindBox);
    layout->addWidget(junctionBox_);
    layout->addStretch();
    layout->addWidget(buttons);
    SetKind(mxMapFile);
    junctionBox_->setVisible(false);
}

int TMapExportForm::Kind() const
{
    // With no button checked checkedId is -1, which counts as 0, the text map file.
    return std::max(kinds_->checkedId(), 0);
}

void TMapExportForm::SetKind(int kind)
{
    // An out-of-range kind is pulled to the nearest valid id, since the lookup of an unknown id
    // gives null: 7 checks button 2.
    kinds_->button(std::clamp(kind, 0, 2))->setChecked(true);
}

int TMapExportForm::JunctionStyle() const
{
    return std::max(styles_->checkedId(), 0);
}

void TMapExportForm::SetJunctionStyle(int style)
{
    styles_->button(std::clamp(style, 0, 2))->setChecked(true);
}

QString MapExportFilter(int kind)
{
    // Each description is followed by its pattern, with bars between them. An unknown kind is
    // treated as a text map, as in the two functions below.
    switch (kind) {
    case mxSvg: return "SVG files (*.SVG)|*.SVG|All files|*.*";
    case mxDxf: return "DXF files (*.DXF)|*.DXF|All files|*.*";
    default: return "Map files (*.MAP)|*.MAP|All files|*.*";
    }
}

QString MapExportExtension(int kind)
{
    switch (kind) {
    case mxSvg: return "svg";
    case mxDxf: return "dxf";
    default: return "map";
    }
}

bool WriteMapExport(TMapCanvas& canvas, int kind, int junctionStyle, const QString& fileName,
                    QString* errorText)
{
    // The junction style matters to the DXF writer alone, and the text map writer is given nothing
    // from the canvas.
    switch (kind) {
    case mxSvg: return SaveMapSvg(canvas, fileName, errorText);
    case mxDxf: return WriteDxfFile(canvas.Map, fileName, junctionStyle, errorText);
    default: return WriteMapFile(fileName, errorText);
    }
}

bool ExportMap(TMapCanvas& canvas, const QString& directory)
{
    TMapExportForm form(&canvas);
    if (Dialogs().Exec(&form, "Map Export") != 1) return false;
    const int kind = form.Kind();
    TFileRequest request;
    request.Title = "Save Map As";
    request.Filter = MapExportFilter(kind);
    request.InitialName = "*." + MapExportExtension(kind);
    request.DefaultExt = MapExportExtension(kind);
    request.Directory = directory;
    const TFileAnswer answer = Dialogs().SaveFile(request);
    if (answer.FileName.isEmpty()) return false;
    QString error;
    // The form is still alive here, so its junction style can be read after the save dialog. A
    // failed write shows its message and returns the same false as a cancel.
    if (!WriteMapExport(canvas, kind, form.JunctionStyle(), answer.FileName, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}
