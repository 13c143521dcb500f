// The "Map Options" dialog (every control reaching its setting, ranges,
// previews, pages and their help) with ShowMapOptions on a canvas, and the
// "Map Dimensions" dialog with ShowMapDimensions.
#include "map_test_support.h"

#include "Dmap.h"
#include "Dmapdim.h"
#include "Fovmap.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Umapcanvas.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Red pixels along the middle row (or column) of a preview.
int RedRun(QWidget* preview, bool row)
{
    // Format_RGB32 makes pixel() return fully opaque values, so the exact comparison with
    // qRgb(255, 0, 0) below can match whatever format the grab had.
    const QImage image = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    const int n = row ? image.width() : image.height();
    for (int k = 0; k < n; ++k) {
        const QRgb p = row ? image.pixel(k, image.height() / 2) : image.pixel(image.width() / 2, k);
        // The comparison adds 0 or 1. Pure red alone counts, so a blended edge pixel is left out,
        // and the result is a total over the line: gaps between red stretches do not show in it.
        count += p == qRgb(255, 0, 0);
    }
    return count;
}

}  // namespace

// Runs the two dialogs against global project state such as DisplaySettings, MapExtent and
// ProjectModified. Tests that construct a form themselves check the form alone. Those that go
// through ShowMapOptions or ShowMapDimensions queue a lambda in dialogs.DialogActions, which works
// the controls and returns the dialog's result in place of a user.
class MapOptionsTest : public QObject {
    Q_OBJECT

    TScriptedDialogs dialogs;
    // Filled by the hook set in init(), one context per help request, in the order of the
    // requests.
    QList<int> helpContexts;

private slots:
    // Qt Test calls this before each test function. The state reset here is global or belongs to
    // the fixture, so a value left behind by one test could otherwise decide the result of the
    // next.
    void init()
    {
        UseGermanLocale();
        NewMapProject();
        dialogs = TScriptedDialogs();
        SetDialogs(&dialogs);
        helpContexts.clear();
        SetMapDialogHelp([this](int context, QWidget*) { helpContexts.append(context); });
        // The function returns a reference to the remembered page, so assigning through it makes
        // the next dialog start from page 0.
        MapOptionsLastPage() = 0;
        ProjectModified = false;
    }
    // Runs after each test, also after a failed one. The global hooks refer to a member and to a
    // lambda that holds this, so both are withdrawn before the fixture is destroyed.
    void cleanup()
    {
        SetDialogs(nullptr);
        SetMapDialogHelp(nullptr);
    }

    // Each case opens its own form on the built-in settings, changes one control found by object
    // name and asks a predicate whether Settings() reflects it. A new control needs a row here
    // with its object name, a change and a predicate.
    void everyControlReachesItsSetting()
    {
        using S = TMapDisplaySettings;
        struct Case {
            const char* name;
            std::function<void(QWidget*)> change;
            std::function<bool(const S&)> changed;
        };
        // The casts are unchecked, so a row must pair toggle with a QCheckBox and spinTo with a
        // QSpinBox. Toggling flips whatever the default is, which is why the predicates for check
        // boxes compare against d instead of a fixed value.
        auto toggle = [](QWidget* w) { static_cast<QCheckBox*>(w)->toggle(); };
        auto spinTo = [](int v) { return [v](QWidget* w) { static_cast<QSpinBox*>(w)->setValue(v); }; };
        const S d;  // the built-in settings
        // A spin box value must lie inside the control's range, or it would be clamped and the
        // equality fail, and it must differ from the built-in setting, or the counter-check in the
        // loop fails.
        const std::vector<Case> cases = {
            {"NodeRadius", spinTo(7), [](const S& s) { return s.NodeRadius == 7; }},
            {"ScaleNodesByValue", toggle, [d](const S& s) { return s.ScaleNodesByValue != d.ScaleNodesByValue; }},
            {"OutlineNodes", toggle, [d](const S& s) { return s.OutlineNodes != d.OutlineNodes; }},
            {"ShowJunctions", toggle, [d](const S& s) { return s.ShowJunctions != d.ShowJunctions; }},
            {"LinkWidth", spinTo(3), [](const S& s) { return s.LinkWidth == 3; }},
            {"ScaleLinksByValue", toggle, [d](const S& s) { return s.ScaleLinksByValue != d.ScaleLinksByValue; }},
            {"ShowLabels", toggle, [d](const S& s) { return s.ShowLabels != d.ShowLabels; }},
            {"TransparentLabels", toggle, [d](const S& s) { return s.TransparentLabels != d.TransparentLabels; }},
            {"LabelMinZoom", spinTo(300), [](const S& s) { return s.LabelMinZoom == 300; }},
            {"ShowNodeIDs", toggle, [d](const S& s) { return s.ShowNodeIDs != d.ShowNodeIDs; }},
            {"ShowNodeValues", toggle, [d](const S& s) { return s.ShowNodeValues != d.ShowNodeValues; }},
            {"ShowLinkIDs", toggle, [d](const S& s) { return s.ShowLinkIDs != d.ShowLinkIDs; }},
            {"ShowLinkValues", toggle, [d](const S& s) { return s.ShowLinkValues != d.ShowLinkValues; }},
            {"TransparentNotation", toggle, [d](const S& s) { return s.TransparentNotation != d.TransparentNotation; }},
            {"NotationMinZoom", spinTo(500), [](const S& s) { return s.NotationMinZoom == 500; }},
            {"NotationFontPoints", spinTo(12), [](const S& s) { return s.NotationFontPoints == 12; }},
            {"ShowTanks", toggle, [d](const S& s) { return s.ShowTanks != d.ShowTanks; }},
            {"ShowPumps", toggle, [d](const S& s) { return s.ShowPumps != d.ShowPumps; }},
            {"ShowValves", toggle, [d](const S& s) { return s.ShowValves != d.ShowValves; }},
            {"ShowEmitters", toggle, [d](const S& s) { return s.ShowEmitters != d.ShowEmitters; }},
            {"ShowSources", toggle, [d](const S& s) { return s.ShowSources != d.ShowSources; }},
            {"SymbolMinZoom", spinTo(1000), [](const S& s) { return s.SymbolMinZoom == 1000; }},
            {"FlowArrowLength", spinTo(11), [](const S& s) { return s.FlowArrowLength == 11; }},
            {"ArrowMinZoom", spinTo(200), [](const S& s) { return s.ArrowMinZoom == 200; }},
        };
        for (const Case& c : cases) {
            TMapOptionsForm form(d, 0, false);
            // findChild returns null when no child has that object name. QVERIFY2 then leaves the
            // test and reports the name, before the null pointer is used.
            QWidget* control = form.findChild<QWidget*>(c.name);
            QVERIFY2(control, c.name);
            c.change(control);
            const S s = form.Settings();
            QVERIFY2(c.changed(s), c.name);
            // Counter-check on an untouched form: the predicate must be false there. Without it, a
            // row whose expected value equals the default would pass even if the control were not
            // connected to its setting.
            QVERIFY2(!c.changed(TMapOptionsForm(d, 0, false).Settings()), c.name);
        }
        // Arrow style and background by their buttons; a swatch click
        // chooses its button.
        TMapOptionsForm form(d, mpArrows, false);
        form.show();
        // The position in this array is the expected FlowArrowKind: "None" is 0, "Open" 1,
        // "Filled" 2 and "Fancy" 3. The buttons are found by their visible text, so a changed
        // caption must be changed here too.
        const char* styles[] = {"None", "Open", "Filled", "Fancy"};
        for (int k = 0; k < 4; ++k) {
            for (QRadioButton* b : form.findChildren<QRadioButton*>())
                if (b->text() == styles[k]) b->click();
            QCOMPARE(int(form.Settings().FlowArrowKind), k);
        }
        // The page is switched before the clicks, so that the swatches belong to the page on
        // display when the mouse events reach them.
        form.SetPage(mpBackground);
        // Swatch names and BackgroundIndex both count from 1, so Swatch3 must give index 3.
        for (int k = 1; k <= 4; ++k) {
            QWidget* swatch = form.findChild<QWidget*>(QString("Swatch%1").arg(k));
            QTest::mouseClick(swatch, Qt::LeftButton);
            QCOMPARE(form.Settings().BackgroundIndex, k);
        }
    }

    // Settings outside the controls' ranges are pulled to the nearest limit when the form loads
    // them, and Settings() returns the limited values: arrow length 2 becomes 5, node radius 12
    // becomes 9, label zoom 50 becomes 100.
    void valuesComeIntoRangeAndSizesAreSteppedOnly()
    {
        TMapDisplaySettings s;
        s.FlowArrowLength = 2;
        s.NodeRadius = 12;
        s.LabelMinZoom = 50;
        TMapOptionsForm form(s, 0, false);
        QCOMPARE(form.findChild<QSpinBox*>("FlowArrowLength")->value(), 5);
        const TMapDisplaySettings out = form.Settings();
        QCOMPARE(out.FlowArrowLength, 5);
        QCOMPARE(out.NodeRadius, 9);
        QCOMPARE(out.LabelMinZoom, 100);
        // A read-only line edit inside the spin box stops typing while the step buttons still
        // work. The zoom field checked next stays editable, since its range up to 10000 in steps
        // of 100 would be slow to step through.
        for (const char* name : {"NodeRadius", "LinkWidth"})
            QVERIFY(form.findChild<QSpinBox*>(name)->findChild<QLineEdit*>()->isReadOnly());
        QVERIFY(!form.findChild<QSpinBox*>("ArrowMinZoom")->findChild<QLineEdit*>()->isReadOnly());
        QCOMPARE(form.findChild<QSpinBox*>("ArrowMinZoom")->singleStep(), 100);
        QCOMPARE(form.findChild<QSpinBox*>("ArrowMinZoom")->maximum(), 10000);
    }

    // The third constructor argument tells the form whether a query is active. Both values are
    // tried, so a check box that is disabled in all cases would fail as well.
    void displayJunctionsIsDisabledWhileAQueryIsActive()
    {
        TMapOptionsForm queried(TMapDisplaySettings(), 0, true);
        QVERIFY(!queried.findChild<QCheckBox*>("ShowJunctions")->isEnabled());
        TMapOptionsForm plain(TMapDisplaySettings(), 0, false);
        QVERIFY(plain.findChild<QCheckBox*>("ShowJunctions")->isEnabled());
    }

    void previewsDrawTheSizes()
    {
        // The node circle is 3 * v + 2 pixels across, so size 1 gives 5 and size 9 gives 29. The
        // link is measured down the middle column, where the red count is its thickness, v pixels.
        for (int v = 1; v <= 9; ++v) {
            TMapDisplaySettings s;
            s.NodeRadius = v;
            s.LinkWidth = v;
            TMapOptionsForm form(s, 0, false);
            form.show();
            QCOMPARE(RedRun(form.NodePreview(), true), 3 * v + 2);
            form.SetPage(mpLinks);
            QCOMPARE(RedRun(form.LinkPreview(), false), v);
        }
        // With "Display Border" the circle's outline is black.
        TMapDisplaySettings s;
        s.NodeRadius = 4;
        s.OutlineNodes = true;
        TMapOptionsForm form(s, 0, false);
        form.show();
        // The outline takes one pixel at each end of the middle row, so of the 14 pixels for size
        // 4 there are 12 left in red.
        QCOMPARE(RedRun(form.NodePreview(), true), 3 * 4 + 2 - 2);
    }

    void pagesByTheListWithTheirHelp()
    {
        TMapOptionsForm form(TMapDisplaySettings(), 0, false);
        form.show();
        QCOMPARE(form.windowTitle(), QString("Map Options"));
        QCOMPARE(form.PageList()->count(), MAP_OPTIONS_PAGES);
        // Names and help contexts are listed in page order and indexed by p, so both arrays must
        // grow together with MAP_OPTIONS_PAGES. The leading blanks are part of the item text.
        const char* names[] = {"  Nodes", "  Links", "  Labels", "  Notation", "  Symbols", "  Flow Arrows",
                               "  Background"};
        // The contexts do not rise with the page number: Notation has 198, between Labels with 195
        // and Symbols with 196. Computing them from the page index would therefore be wrong.
        const int help[] = {193, 194, 195, 198, 196, 197, 199};
        // Integer division: the items share the list's height equally, and a remainder of a few
        // pixels stays free.
        const int itemHeight = form.PageList()->viewport()->height() / MAP_OPTIONS_PAGES;
        for (int p = 0; p < MAP_OPTIONS_PAGES; ++p) {
            QListWidgetItem* item = form.PageList()->item(p);
            QCOMPARE(item->text(), QString(names[p]));
            QCOMPARE(form.PageList()->visualItemRect(item).height(), itemHeight);
            // visualItemRect is given in viewport coordinates, so the click goes to the viewport
            // and not to the list widget itself.
            QTest::mouseClick(form.PageList()->viewport(), Qt::LeftButton, {},
                              form.PageList()->visualItemRect(item).center());
            QCOMPARE(form.Page(), p);
            QCOMPARE(form.Pages()->currentIndex(), p);
            QTest::keyClick(&form, Qt::Key_F1);
            // The contexts are all different, so an entry left from the previous page cannot pass
            // for this one.
            QCOMPARE(helpContexts.last(), help[p]);
        }
    }

    void showMapOptionsRemembersThePageEvenOnCancel()
    {
        TMapCanvas canvas;
        canvas.resize(120, 120);
        canvas.show();
        // Returning 0 cancels the dialog after the page has changed. ShowMapOptions must then
        // report false and leave ProjectModified alone, yet keep the page.
        dialogs.DialogActions.push_back([](QObject* d) {
            static_cast<TMapOptionsForm*>(d)->SetPage(mpSymbols);
            return 0;
        });
        QVERIFY(!ShowMapOptions(canvas));
        QCOMPARE(MapOptionsLastPage(), int(mpSymbols));
        QVERIFY(!ProjectModified);
        // -1 is no page number, so the later comparison also fails if the action never runs.
        int opened = -1;
        dialogs.DialogActions.push_back([&opened](QObject* d) {
            opened = static_cast<TMapOptionsForm*>(d)->Page();
            static_cast<TMapOptionsForm*>(d)->findChild<QCheckBox*>("ShowNodeIDs")->setChecked(true);
            return 1;
        });
        // Read after the canvas is shown and just before the call, so that earlier paints do not
        // count towards the difference.
        const int paints = canvas.Map.FullPaints;
        QVERIFY(ShowMapOptions(canvas));
        QCOMPARE(canvas.Map.FullPaints - paints, 1);  // one full redraw
        QCOMPARE(opened, int(mpSymbols));
        QVERIFY(DisplaySettings.ShowNodeIDs);
        // The setting is checked twice because the map holds its own Options besides the global
        // DisplaySettings, and OK must bring both up to date.
        QVERIFY(canvas.Map.Options.ShowNodeIDs);
        QVERIFY(ProjectModified);
        QCOMPARE(dialogs.DialogNames.last(), QString("Map Options"));
    }

    void okRendersTheBackdropAgainOnlyForANewBackground()
    {
        TMapCanvas canvas;
        canvas.resize(120, 120);
        canvas.show();
        QTemporaryDir dir;
        const QString picture = dir.filePath("back.png");
        QImage back(10, 10, QImage::Format_ARGB32);
        back.fill(QColor(0, 0, 255, 128));  // half transparent: the background shows through
        QVERIFY(back.save(picture));
        QVERIFY(canvas.LoadBackdrop(picture));
        // Writes a magenta pixel into the rendered backdrop as a marker. Rendering the backdrop
        // again replaces it, so marked() tells whether that happened without counting calls.
        auto mark = [&canvas] { canvas.Map.BackdropBitmap.setPixel(0, 0, qRgb(255, 0, 255)); };
        auto marked = [&canvas] { return canvas.Map.BackdropBitmap.pixel(0, 0) == qRgb(255, 0, 255); };
        // Queues an action for the next dialog. The background number is captured by value because
        // the action runs later, after choose() has returned.
        auto choose = [this](int background) {
            dialogs.DialogActions.push_back([background](QObject* d) {
                auto* form = static_cast<TMapOptionsForm*>(d);
                form->findChild<QRadioButton*>(QString("Background%1").arg(background))->setChecked(true);
                return 1;
            });
        };
        mark();
        choose(DisplaySettings.BackgroundIndex);  // the same background
        QVERIFY(ShowMapOptions(canvas));
        QVERIFY(marked());
        choose(1);  // white instead of black
        QVERIFY(ShowMapOptions(canvas));
        QVERIFY(!marked());
        QCOMPARE(canvas.Map.BackColor(), clWhite);
        // No objects are added in this test, so the map picture at this point must equal the
        // freshly rendered backdrop. A difference would mean that the map was not repainted from
        // it.
        QCOMPARE(canvas.Map.MapBitmap.pixel(60, 60), canvas.Map.BackdropBitmap.pixel(60, 60));
    }

    void dimensionsShowTheExtentAndAutoSizeStoresNothing()
    {
        MapExtent.MinX = 0;
        MapExtent.MinY = -50;
        MapExtent.MaxX = 1234.5;
        MapExtent.MaxY = 100;
        AddJunction("J1", 10, 20);
        AddJunction("J2", 110, 220);
        TMapDimensionsForm form(MapExtent);
        QCOMPARE(form.windowTitle(), QString("Map Dimensions"));
        // The edits run in the order MinX, MinY, MaxX, MaxY. The texts use a decimal point
        // although init() selects the German locale.
        const char* shown[] = {"0.00", "-50.00", "1234.50", "100.00"};
        for (int i = 0; i < 4; ++i) QCOMPARE(form.Edit(i)->text(), QString(shown[i]));
        QCOMPARE(form.Units(), 3);
        form.BtnAutoSizeClick();
        // x 10..110 and y 20..220, each widened by 5 % of its span.
        const char* sized[] = {"5.00", "10.00", "115.00", "230.00"};
        for (int i = 0; i < 4; ++i) QCOMPARE(form.Edit(i)->text(), QString(sized[i]));
        // Auto-size changes the edits and not the global extent. The cast to double gives QCOMPARE
        // the same type on both sides.
        QCOMPARE(double(MapExtent.MaxX), 1234.5);  // nothing stored
        form.SetUnits(2);
        form.BtnAutoSizeClick();
        // The number of decimals depends on the units: two were shown with units 3, four are shown
        // with units 2. Auto-size is clicked again to write the texts anew.
        QCOMPARE(form.Edit(0)->text(), QString("5.0000"));
    }

    void dimensionsAcceptReversedCornersSortedAndRefuseEqualOnes()
    {
        // Each row gives the four edit texts, whether OK accepts them, the message and the edit
        // that gets the focus. Equal limits put the focus on edit 0, even when it is the y values
        // that are equal; text that is no number puts it on its own edit. The -1 of the accepted
        // row is not used.
        struct Case { const char* llx; const char* lly; const char* urx; const char* ury; bool ok; const char* message; int focus; } cases[] = {
            {"100", "0", "0", "50", true, "", -1},
            {"50", "0", "50", "10", false, "Illegal map limits.", 0},
            {"0", "7", "10", "7", false, "Illegal map limits.", 0},
            {"0", "-", "10", "20", false, "'-' is not a valid number.", 1},
            {"0", "0", ".", "20", false, "'.' is not a valid number.", 2},
        };
        for (const Case& c : cases) {
            // Clears the previous row's message, so that LastText() cannot match a stale one.
            dialogs.Messages.clear();
            TMapDimensionsForm form(MapExtent);
            form.show();
            form.Edit(0)->setText(c.llx);
            form.Edit(1)->setText(c.lly);
            form.Edit(2)->setText(c.urx);
            form.Edit(3)->setText(c.ury);
            form.BtnOKClick();
            QCOMPARE(form.result() == QDialog::Accepted, c.ok);
            if (c.ok) {
                // The expected numbers belong to the one accepted row, where x runs from 100 to 0
                // and comes back sorted. Another accepted row would need its own numbers.
                const TMapExtent e = form.Extent();
                QCOMPARE(double(e.MinX), 0.0);
                QCOMPARE(double(e.MaxX), 100.0);
                QCOMPARE(double(e.MinY), 0.0);
                QCOMPARE(double(e.MaxY), 50.0);
            } else {
                QCOMPARE(dialogs.LastText(), QString(c.message));
                QCOMPARE(form.focusWidget(), form.Edit(c.focus));
            }
        }
    }

    void enterMovesToTheNextControl()
    {
        TMapDimensionsForm form(MapExtent);
        form.show();
        // Makes the form the active window, so that focus and key handling work as they would for
        // a user.
        QApplication::setActiveWindow(&form);
        form.Edit(0)->setFocus();
        QTest::keyClick(form.Edit(0), Qt::Key_Return);
        QVERIFY(form.focusWidget() != form.Edit(0));
        QVERIFY(form.isVisible());  // Enter does not close the dialog
    }

    void showMapDimensionsStoresFitsAndMarksModified()
    {
        TMapCanvas canvas;
        canvas.resize(200, 200);
        canvas.show();
        canvas.RefreshMapView();
        TOVMapForm overview(&canvas);
        overview.resize(100, 100);
        // Both corners are entered the wrong way round, x 400 to 0 and y 300 to 100, and must be
        // stored sorted. Returning form->result() passes on what OK decided, so refused input
        // would count as a cancel.
        dialogs.DialogActions.push_back([](QObject* d) {
            auto* form = static_cast<TMapDimensionsForm*>(d);
            form->Edit(0)->setText("400");
            form->Edit(1)->setText("300");
            form->Edit(2)->setText("0");
            form->Edit(3)->setText("100");
            form->SetUnits(1);
            form->BtnOKClick();
            return form->result();
        });
        QVERIFY(ShowMapDimensions(canvas));
        QCOMPARE(double(MapExtent.MinX), 0.0);
        QCOMPARE(double(MapExtent.MaxX), 400.0);
        QCOMPARE(double(MapExtent.MinY), 100.0);
        QCOMPARE(double(MapExtent.MaxY), 300.0);
        QCOMPARE(int(MapExtent.UnitsKind), 1);
        QVERIFY(ProjectModified);
        // The map and the overview show the new extent, not mirrored.
        QCOMPARE(double(canvas.Map.Scale), 0.5);
        QVERIFY(canvas.Map.Scale > 0 && overview.OVMap.Scale > 0);
        // The smaller of the two ratios sets the scale. For the 400 x 200 extent the 200 x 200
        // canvas gives 200 / 400 = 0.5, and the 100 x 100 overview gives 100 / 400 = 0.25.
        QCOMPARE(double(overview.OVMap.Scale), 0.25);
        QCOMPARE(dialogs.DialogNames.last(), QString("Map Dimensions"));
        // Cancelled: nothing changes.
        ProjectModified = false;
        // No action is queued for this second call, and the script answers it as a cancel. The
        // flag was cleared first, so that it shows the effect of this call alone.
        QVERIFY(!ShowMapDimensions(canvas));
        QVERIFY(!ProjectModified);
        QCOMPARE(double(MapExtent.MaxX), 400.0);
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(MapOptionsTest)
#include "map_options_test.moc"
