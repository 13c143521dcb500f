/*
 * Searches the model for a node, a link or the water-quality sources, and leads the user on to the
 * neighbours. BtnFindClick fills the list and passes a found node or link to ShowObject, which
 * moves the map through BringIntoView and then sets the browser; ListClicked takes the same path
 * for a list entry. The choice buttons decide both what is searched and what kind of object the
 * list holds. One form is kept in the pointer finder, and closing it only hides it.
 */
#include "Dfind.h"

#include "Dgrouped.h"
#include "Fbrowser.h"
#include "Udialogs.h"
#include "Uglobals.h"
#include "Umap.h"
#include "Umapcanvas.h"
#include "Umaptools.h"
#include "Uutils.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

TFindForm* finder = nullptr;

const char* const ListCaptions[3] = {"Adjacent Links", "Adjacent Nodes", "Source Nodes"};

// Places a tool window at the main window's client corner.
void PlaceAtClientCorner(QWidget* window, QWidget* mainWindow)
{
    if (!mainWindow) return;
    const QRect frame = mainWindow->frameGeometry();
    const QRect client = mainWindow->geometry();
    // Frame size less client size gives the borders, and in height the title bar too. A frame at x
    // 100, 816 wide around a client 800 wide, puts the window at 100 + 16 - 2 = 114.
    window->move(frame.left() + (frame.width() - client.width()) - 2,
                 frame.top() + (frame.height() - client.height()) - 2);
}

}  // namespace

TViewResult BringIntoView(TMap& map, int category, int index)
{
    QPoint pixel;
    long double x = 0, y = 0;
    if (IsNodeCategory(category)) {
        const TNode* node = ProjectNet.NodeAt(category, index);
        if (!node->HasCoords()) return TViewResult::NotOnMap;
        pixel = map.NodePixel(*node);
        x = node->X;
        y = node->Y;
    } else {
        const TLink* link = ProjectNet.LinkAt(category, index);
        if (!link->FromNode || !link->ToNode || !link->FromNode->HasCoords() || !link->ToNode->HasCoords())
            return TViewResult::NotOnMap;
        const QPoint a = map.NodePixel(*link->FromNode), b = map.NodePixel(*link->ToNode);
        pixel = QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
        x = (static_cast<long double>(link->FromNode->X) + link->ToNode->X) / 2;
        y = (static_cast<long double>(link->FromNode->Y) + link->ToNode->Y) / 2;
    }
    if (map.Viewport.Contains(pixel.x(), pixel.y())) return TViewResult::InView;
    // The origin is set half a viewport, in map units, before the object: with x 1000, a width of
    // 800 and a scale of 2 it becomes 1000 - 800 / 2 / 2 = 800.
    map.OriginX = x - map.ViewportWidth / map.Scale / 2;
    map.OriginY = y - map.ViewportHeight / map.Scale / 2;
    return TViewResult::Moved;
}

TFindForm::TFindForm(QWidget* mainWindow, TMapCanvas* canvas)
    : QWidget(mainWindow, Qt::Tool), canvas_(canvas)
{
    setWindowTitle("Map Finder");
    setProperty("HelpContext", 191);
    auto* layout = new QVBoxLayout(this);
    auto* findBox = new QGroupBox("Find");
    auto* findRow = new QHBoxLayout(findBox);
    choices_ = new QButtonGroup(this);
    const char* names[3] = {"Node", "Link", "Sources"};
    for (int k = 0; k < 3; ++k) {
        auto* button = new QRadioButton(names[k]);
        choices_->addButton(button, k);
        findRow->addWidget(button);
    }
    choices_->button(0)->setChecked(true);
    layout->addWidget(findBox);

    auto* idRow = new QHBoxLayout;
    idLabel_ = new QLabel("ID");
    idRow->addWidget(idLabel_);
    idBox_ = new QLineEdit;
    idBox_->setObjectName("IdBox");
    idRow->addWidget(idBox_);
    findButton_ = new QPushButton("&Find");
    findButton_->setDefault(true);
    idRow->addWidget(findButton_);
    layout->addLayout(idRow);

    listFrame_ = new QGroupBox(ListCaptions[0]);
    auto* listLayout = new QVBoxLayout(listFrame_);
    list_ = new QListWidget;
    listLayout->addWidget(list_);
    layout->addWidget(listFrame_);

    // The ID box holds at most 15 bytes of the project's file encoding.
    connect(idBox_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Cut from the end one character at a time, since a character may take more than one byte.
        // setText does not send textEdited, so the correction does not call this handler again.
        QString kept = text;
        while (!kept.isEmpty() && !IdFitsLength(kept)) kept.chop(1);
        if (kept != text) idBox_->setText(kept);
        list_->clear();
    });
    // idClicked is not sent when code checks a button, so SetChoice calls ChoiceChanged itself.
    connect(choices_, &QButtonGroup::idClicked, this, [this] { ChoiceChanged(); });
    connect(findButton_, &QPushButton::clicked, this, &TFindForm::BtnFindClick);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListClicked(list_->row(item)); });
    ChoiceChanged();
    resize(240, 260);
    PlaceAtClientCorner(this, mainWindow);
}

TFindForm::~TFindForm()
{
    // The main window owns the form as its child and may delete it; clearing the pointer keeps
    // Finder and ResetFinder from using a dead form.
    if (finder == this) finder = nullptr;
}

// checkedId is -1 when no button is checked; that counts as Node, so the result can index
// ListCaptions.
int TFindForm::Choice() const { return std::max(choices_->checkedId(), 0); }

void TFindForm::SetChoice(int choice)
{
    if (QAbstractButton* button = choices_->button(choice)) button->setChecked(true);
    ChoiceChanged();
}

void TFindForm::ChoiceChanged()
{
    const int choice = Choice();
    listFrame_->setTitle(ListCaptions[choice]);
    idBox_->setVisible(choice != 2);
    idLabel_->setVisible(choice != 2);
    list_->clear();
}

void TFindForm::BtnFindClick()
{
    if (SelectTool) SelectTool();
    else if (canvas_) canvas_->SetTool(tag::Select);
    list_->clear();
    const int choice = Choice();
    if (choice == 2) {
        for (int category = ocJunction; category <= ocTank; ++category) {
            const int qualSlot = SourceQualSlot(category);
            for (int i = 0; i < ProjectNet.Count(category); ++i) {
                float value = 0.0f;
                // A node counts as a source only if its text converts to a number above zero; "0"
                // is left out.
                if (TextToSingle(ProjectNet.NodeAt(category, i)->PropValues[qualSlot], value) && value > 0.0f)
                    list_->addItem(ProjectNet.IdAt(category, i));
            }
        }
        if (list_->count() == 0) ShowInfo("There are no WQ source nodes.");
        return;
    }
    const QString id = idBox_->text().trimmed();
    int category = -1, index = -1;
    const bool found = choice == 0 ? ProjectNet.LookupNode(id, category, index)
                                   : ProjectNet.LookupLink(id, category, index);
    if (!found) {
        ShowInfo("There is no such object on the map");
        return;
    }
    if (choice == 1) {
        const TLink* link = ProjectNet.LinkAt(category, index);
        if (link->FromNode) list_->addItem(link->FromNode->ID);
        if (link->ToNode) list_->addItem(link->ToNode->ID);
    } else {
        // Pipes, then pumps, then valves, each list from its last entry to
        // its first; the map's index knows the links of every node.
        const TNode* node = ProjectNet.NodeAt(category, index);
        std::vector<std::pair<int, int>> links;
        if (canvas_) {
            canvas_->Map.AttachedLinks(node, links);
        } else {
            for (int c = ocPipe; c <= ocValve; ++c)
                for (int i = 0; i < ProjectNet.Count(c); ++i) {
                    const TLink* link = ProjectNet.LinkAt(c, i);
                    if (link->FromNode == node || link->ToNode == node) links.emplace_back(c, i);
                }
        }
        // Ordered by category upward and index downward: pipe 3, pump 0 and pipe 7 become pipe 7,
        // pipe 3, pump 0. Sorting also puts equal pairs side by side, which unique needs to drop
        // repeats.
        std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        links.erase(std::unique(links.begin(), links.end()), links.end());
        for (const auto& [c, i] : links) list_->addItem(ProjectNet.IdAt(c, i));
    }
    // The list is filled first, so the neighbours stay listed even when the object is not on the
    // map.
    ShowObject(category, index);
    idBox_->setFocus();
    idBox_->selectAll();
}

void TFindForm::ListClicked(int row)
{
    if (row < 0 || row >= list_->count()) return;
    const QString id = list_->item(row)->text();
    int category = -1, index = -1;
    // The list holds the opposite kind of object: links for the Node choice, nodes for Link and
    // Sources. A click leaves the list and the ID box as they are, so the entries can be visited
    // in turn.
    const bool found = Choice() == 0 ? ProjectNet.LookupLink(id, category, index)
                                     : ProjectNet.LookupNode(id, category, index);
    if (found) ShowObject(category, index);
}

void TFindForm::ShowObject(int category, int index)
{
    // Without a canvas there is no view to move, and only the browser follows.
    if (canvas_) {
        switch (BringIntoView(canvas_->Map, category, index)) {
        case TViewResult::NotOnMap:
            // Said, and nothing else done.
            ShowInfo(IsNodeCategory(category) ? "Node exists but is not on the map."
                                              : "Link exists but is not on the map.");
            return;
        case TViewResult::Moved:
            // The map is drawn again, and tells the overview map.
            canvas_->ViewChanged();
            if (OverviewChanged) OverviewChanged();
            break;
        case TViewResult::InView: break;
        }
    }
    if (TBrowserForm* browser = BrowserForm()) browser->SetCurrentObject(category, index);
}

void TFindForm::Reset()
{
    // Clearing in code sends no textEdited, so the list is emptied separately. The choice is kept.
    idBox_->clear();
    list_->clear();
    hide();
}

void TFindForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        ShowToolHelp(191, this);
        return;
    }
    // The form is not a QDialog, so the default mark on the button does not make Enter press it;
    // this branch does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BtnFindClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFindForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

void ShowFinder(QWidget* mainWindow, TMapCanvas* canvas)
{
    // The destructor sets finder to null, so the next line makes a new form for the new main
    // window. The canvas argument is used only when a form is made.
    if (finder && (finder->parentWidget() != mainWindow)) delete finder;
    if (!finder) finder = new TFindForm(mainWindow, canvas);
    finder->show();
    finder->raise();
    finder->activateWindow();
    finder->IdBox()->setFocus();
}

TFindForm* Finder() { return finder; }

void ResetFinder()
{
    if (finder) finder->Reset();
}
