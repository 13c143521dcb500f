// XPForm: the "Preview" window of a print job, and the "Printing" progress
// window.
//
// TPreviewForm holds the pages of one job (TPrintPage, printer pixels) and
// shows one page at a time as a white sheet with the recorded page stretched
// onto its printable area; only the part of a zoomed page that is visible is
// drawn. "&Print ..." plays the pages to the printer through the engine. The
// window is shown maximized and is not modal; it deletes itself on close.
//
// TProgressForm says "Printing page %d of %d" while the engine prints;
// "Cancel" hides it and tells the engine to stop.
#ifndef XPFORM_H
#define XPFORM_H

#include "Uprintpage.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class TPrintControl;
class TPreviewPage;

class TPreviewForm : public QWidget {
    Q_OBJECT
public:
    TPreviewForm(TPrintControl& printer, std::vector<TPrintPage> pages, QWidget* parent = nullptr);
    ~TPreviewForm() override;

    // The preview window shown last (nullptr once it has closed).
    static TPreviewForm* Current();

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // The page shown, 1-based.
    int CurrentPage() const { return page_; }
    void ShowPage(int page);
    // The page's size on screen, in screen pixels.
    QSize PageSize() const;
    // The page's top-left corner in the view.
    QPoint PageOrigin() const;
    bool GridShown() const { return grid_; }

    // The buttons' actions.
    void PrintAll();
    // "Export P&DF...": the pages into a PDF file the user names.
    bool ExportPdf();
    // Writes the pages to the PDF file; false when it cannot be written.
    bool WritePdf(const QString& fileName) const;
    void PrevPage();
    void NextPage();
    void FitWidth();
    void FitPage();
    void ToggleGrid();
    // A left click (zoom in) or a right click (zoom out) at a point of the
    // view: the point moves to the view's centre, the page grows or shrinks
    // by Trunc(0.35 x size) div 2 on each side.
    void ZoomAt(QPoint viewPoint, bool zoomIn);
    // The mouse wheel: the same steps, the point under the cursor stays.
    void WheelZoom(QPoint viewPoint, bool zoomIn);

    QPushButton* PrintButton() const { return printBtn_; }
    QPushButton* PrevButton() const { return prevBtn_; }
    QPushButton* NextButton() const { return nextBtn_; }
    QPushButton* WidthButton() const { return widthBtn_; }
    QPushButton* FullButton() const { return fullBtn_; }
    QPushButton* GridButton() const { return gridBtn_; }
    QPushButton* CloseButton() const { return closeBtn_; }
    QPushButton* ExportButton() const { return exportBtn_; }
    QLabel* StatusPanel() const { return status_; }
    // The area the page is drawn in.
    QWidget* View() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TPreviewPage;
    void UpdateButtons();
    // The page's size after one zoom step in or out.
    QSize ZoomedSize(bool zoomIn) const;
    // Scales the page to the size, the view point `fixed` staying put.
    void ScaleAbout(QPoint fixed, QSize size);
    void PaintPage(QPainter& painter, const QRect& exposed);

    // The engine prints the pages again; it may be gone before the window.
    QPointer<TPrintControl> printer_;
    std::vector<TPrintPage> pages_;
    int page_ = 1;
    bool grid_ = false;
    // The fit the page keeps when the window is resized, until a zoom.
    enum { FitNone, FitWholePage, FitPageWidth } fit_ = FitWholePage;
    // The page's size and offset within the view.
    QSize size_;
    QPoint origin_;
    // The geometry of the job's pages (printer pixels).
    int pageW_ = 2550, pageH_ = 3300, offX_ = 0, offY_ = 0, printW_ = 2550, printH_ = 3300;
    int resX_ = 300, resY_ = 300;

    QPushButton* printBtn_ = nullptr;
    QPushButton* prevBtn_ = nullptr;
    QPushButton* nextBtn_ = nullptr;
    QPushButton* widthBtn_ = nullptr;
    QPushButton* fullBtn_ = nullptr;
    QPushButton* gridBtn_ = nullptr;
    QPushButton* closeBtn_ = nullptr;
    QPushButton* exportBtn_ = nullptr;
    QLabel* status_ = nullptr;
    TPreviewPage* view_ = nullptr;
};

// Shows the pages in a new preview window.
TPreviewForm* ShowPreviewWindow(TPrintControl& printer, std::vector<TPrintPage> pages);

class TProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);
    // "Printing page %d of %d".
    void SetPage(int page, int count);
    QLabel* Label() const { return label_; }
    QPushButton* CancelButton() const { return cancel_; }

signals:
    void Cancelled();

private:
    QLabel* label_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

#endif
