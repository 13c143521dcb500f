#include "Ubrowserprint.h"

#include "Dcurve.h"
#include "Fproped.h"
#include "Uglobals.h"
#include "Uinput.h"
#include "Xprinter.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPicture>

#include <algorithm>

namespace {

constexpr const char* BodyFont = "Times New Roman";
constexpr int BodySize = 11;
// The curve chart's size on paper, inches.
constexpr double ChartWidth = 5.0;
constexpr double ChartHeight = 3.5;

// The table of a pattern or curve: two columns of 1.5 inches from the left
// margin. A page that is full ends the table's part; the next page starts
// with the title and " (continued)", and the headings again.
void TitledTable(TPrintControl& printer, const QString& title, const QString& first,
                 const QString& second, const QStringList& a, const QStringList& b)
{
    printer.BeginTable(2);
    const double left = printer.LeftMargin();
    printer.SetColumn(1, 1.5, left);
    printer.SetColumn(2, 1.5, left + 1.5);
    printer.SetColumnHeading(1, 1, first);
    printer.SetColumnHeading(2, 1, second);
    printer.SetTableBorders(tbFrame | tbColumnLines);
    printer.StartTableRows();
    const double rowHeight = printer.LineHeightInches() + 2 * printer.RowGap();
    const int rows = static_cast<int>(std::max(a.size(), b.size()));
    for (int i = 0; i < rows; ++i) {
        if (printer.CurrentY() + rowHeight > printer.BottomLimit()) {
            printer.EndTablePart();
            printer.NewPage();
            printer.PrintLine(title + " (continued)");
            printer.NextLine();
            printer.StartTableRows();
        }
        printer.PrintCellCenter(1, i < a.size() ? a[i] : QString());
        printer.PrintCellCenter(2, i < b.size() ? b[i] : QString());
        // Breaks are made above, with the title.
        printer.EndTableRow(true);
    }
    printer.EndTablePart();
    printer.NextLine();
}

// A value cut into lines no wider than `width` inches in the table's font:
// at blanks where it can, inside a word longer than a whole line.
QStringList CellLines(const TPrintControl& printer, const QString& text, double width)
{
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty() && printer.CellTextWidthInches(rest) > width) {
        // The longest head that fits, at least one character.
        int fit = 1;
        while (fit < rest.size() && printer.CellTextWidthInches(rest.left(fit + 1)) <= width)
            ++fit;
        const int blank = rest.lastIndexOf(' ', fit);
        const int cut = blank > 0 ? blank : fit;
        lines << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    if (!rest.isEmpty() || lines.isEmpty())
        lines << rest;
    return lines;
}

QStringList Periods(int count)
{
    QStringList periods;
    for (int i = 1; i <= count; ++i)
        periods << QString::number(i);
    return periods;
}

void PrintPattern(TPrintControl& printer, int index)
{
    const TPattern* pattern = ProjectNet.PatternAt(index);
    const QString title = "Pattern " + ProjectNet.IdAt(ocPattern, index);
    printer.PrintLine(title);
    printer.PrintLine(pattern->Comment);
    printer.NextLine();
    TitledTable(printer, title, "Period", "Multiplier", Periods(int(pattern->Factors.size())),
                pattern->Factors);
}

void PrintCurve(TPrintControl& printer, int index)
{
    const TCurve* curve = ProjectNet.CurveAt(index);
    const QString title = "Curve " + ProjectNet.IdAt(ocCurve, index);
    printer.PrintLine(title);
    printer.PrintLine(curve->Comment);
    printer.NextLine();
    TitledTable(printer, title, "X-Values", "Y-Values", curve->XValues, curve->YValues);

    // The equation and the chart as the Curve Editor draws them.
    TCurveForm form;
    form.SetData(ProjectNet.IdAt(ocCurve, index), curve->Comment, curve->CurveKind, curve->XValues,
                 curve->YValues);
    form.RefreshChart();
    const QString equation = form.EquationEdit()->text();
    if (!equation.isEmpty()) {
        printer.PrintLine(equation);
        printer.NextLine();
    }
    QPicture picture;
    if (QChartView* view = form.findChild<QChartView*>()) {
        const QSize size(qRound(ChartWidth * 96), qRound(ChartHeight * 96));
        // The editor never shows on the screen; the chart is laid out at
        // its printed size by a view of its own that is shown off screen.
        view->setParent(nullptr);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(size);
        view->show();
        QCoreApplication::sendPostedEvents();
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        view->render(&p, QRectF(0, 0, size.width(), size.height()));
        p.end();
        picture.setBoundingRect(QRect(QPoint(0, 0), size));
        view->hide();
        view->setParent(&form);  // the form frees it
    }
    if (printer.CurrentY() + ChartHeight > printer.BottomLimit())
        printer.NewPage();
    const double top = printer.CurrentY();
    const double left = printer.LeftMargin();
    printer.StretchPicture(picture, top, left, top + ChartHeight, left + ChartWidth);
    printer.SetCurrentY(top + ChartHeight);
}

void PrintControls(TPrintControl& printer, int index)
{
    printer.PrintLine(index == 0 ? "Simple Controls" : "Rule-Based Controls");
    printer.NextLine();
    printer.SetFont("Courier New", 10);
    const QStringList& lines = index == 0 ? ProjectNet.SimpleControlText : ProjectNet.RuleText;
    for (const QString& line : lines)
        printer.PrintLine(line);
}

void PrintProperties(TPrintControl& printer, int category, int index)
{
    // The Property Editor shows the object while its rows print.
    if (TPropEditForm* editor = PropEditForm())
        editor->ShowAndEdit(category, index);
    TPropertyView view;
    if (!BuildPropertyView(category, index, view))
        return;
    printer.PrintLine(view.Caption);
    printer.NextLine();
    printer.BeginTable(2);
    const double left = printer.LeftMargin();
    const double width = printer.PageWidthInches() - printer.LeftMargin() - printer.RightMargin();
    printer.SetColumn(1, width / 2, left);
    printer.SetColumn(2, width / 2, left + width / 2);
    printer.SetColumnHeading(1, 1, "Property");
    printer.SetColumnHeading(2, 1, view.ValueHeading);
    printer.SetColumnAlignment(1, jLeft);
    printer.SetColumnAlignment(2, jLeft);
    printer.SetTableBorders(tbFrame | tbColumnLines | tbRowLines);
    printer.StartTableRows();
    // A value wider than its column goes on as many rows as it needs,
    // inside the table, rather than over the frame and off the paper.
    const double valueWidth = width / 2 - 2 * printer.CellInset();
    const int rows = static_cast<int>(view.Rows.size());
    for (int i = 0; i < rows; ++i) {
        QString name = view.Rows[i].Title;
        if (name.startsWith('*'))
            name.remove(0, 1);
        const QStringList values =
            CellLines(printer, i < view.Values.size() ? view.Values[i] : QString(), valueWidth);
        for (int k = 0; k < values.size(); ++k) {
            printer.PrintCellLeft(1, k == 0 ? name : QString());
            printer.PrintCellLeft(2, values[k]);
            printer.EndTableRow(i == rows - 1 && k == values.size() - 1);
        }
    }
    printer.EndTablePart();
}

} // namespace

void PrintCurrentItem(TPrintControl& printer, int category, int destination)
{
    if (category < 0 || category >= CATEGORY_COUNT)
        return;
    const int index = CurrentIndex[category];
    if (index < 0 || index >= ProjectNet.Count(category))
        return;
    printer.SetDestination(destination);
    printer.SetJobTitle(ProjectNet.IdAt(category, index));
    printer.BeginJob();
    printer.SetFont(BodyFont, BodySize);
    switch (category) {
    case ocPattern: PrintPattern(printer, index); break;
    case ocCurve: PrintCurve(printer, index); break;
    case ocControl: PrintControls(printer, index); break;
    default: PrintProperties(printer, category, index); break;
    }
    printer.EndJob();
}
