/*
 * Builds the picker window: a title bar, a stack of pages showing emoji or sticker images, and a
 * tab strip below that switches pages. The constructor adds every tab first and then every page,
 * both from the same table in the same order, so tab i always selects page i. Each page is filled
 * from a folder walk; the emoji page keeps only images that EmojiCatalog knows. Clicking an item
 * emits onEmojiItemClicked with the item's kind and file path and hides the window, which also
 * hides on Escape or when it loses activation.
 */
#include "EmojiForm.h"

#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include "CloseButton.h"
#include "EmojiCatalog.h"
#include "TitleBar.h"

namespace {

// The three rows fill the window exactly: title 50 + pages 290 + tabs 60 = 400 = kHeight. Changing
// one row means changing kHeight too.
constexpr int kWidth = 550;
constexpr int kHeight = 400;
constexpr int kPageHeight = 290;
constexpr int kTabStripHeight = 60;
constexpr int kTitleHeight = 50;
// A tab cell is as tall as the strip (60), with a 40-pixel button centred in it.
constexpr int kTabCell = 60;
constexpr int kTabButton = 40;

// Icons flow left to right and wrap; Static stops the user from dragging them around. The scroll
// bars are hidden, but pixel scrolling keeps the wheel working.
void setUpIconList(QListWidget* list) {
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::LeftToRight);
    list->setMovement(QListView::Static);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// Every entry below `folder`, depth first, each folder's entries in name order:
// the order a walk of the folder yields on the system the images were made for.
void collectEntries(const QString& folder, QStringList* paths) {
    // Directories appear in the list as well as files, each directory just before its own entries.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        paths->append(entry.absoluteFilePath());
        // Symlinked folders are listed but not entered, so a link that points back up the tree
        // cannot make the walk recurse forever.
        if (entry.isDir() && !entry.isSymLink()) {
            collectEntries(entry.absoluteFilePath(), paths);
        }
    }
}

}  // namespace

// The usual constructor; the second one takes a different root, which the pages are built from.
EmojiForm::EmojiForm(QWidget* parent) : EmojiForm(parent, resourceDir()) {}

EmojiForm::EmojiForm(QWidget* parent, const QString& resourceFolder)
    : ShadowWindow(parent),
      pages(new QStackedWidget(this)),
      tabs(new QListWidget(this)),
      tabGroup(new QButtonGroup(this)) {
    // Qt::Tool keeps the picker a secondary window that floats over its parent.
    setWindowFlags(windowFlags() | Qt::Tool);
    setFixedSize(kWidth, kHeight);

    auto* bar = new TitleBar(this, false, CloseButton::CloseType(0));
    bar->setFixedSize(kWidth, kTitleHeight);
    bar->setStyleSheet(QStringLiteral("\n\t\tTitleBar {\n\t\t\tbackground: #FF272741;\n\t\t}\n\t"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(new CloseButton(this, CloseButton::CloseType(1)), 0, Qt::AlignRight);
    barLayout->addSpacing(10);

    pages->setFixedSize(kWidth, kPageHeight);

    tabs->setStyleSheet(QStringLiteral(" QListWidget {border:none; background: #fff0f2f5;} "));
    tabs->setFixedSize(kWidth, kTabStripHeight);
    setUpIconList(tabs);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(pages);
    layout->addWidget(tabs);

    static const struct {
        const char* folder;
        int kind;
        int cellSize;
        int iconSize;
        const char* normalImage;
        const char* checkedImage;
    } kPages[] = {
        {"/emoji/", Emoji, 49, 24, "emoj_s_normal.png", "emoj_s_pressed.png"},
        {"/stickers/ajmd", Sticker, 176, 160, "ajmd_s_normal.png", "ajmd_s_pressed.png"},
        {"/stickers/lt", Sticker, 176, 160, "lt_s_normal.png", "lt_s_pressed.png"},
        {"/stickers/xxy", Sticker, 176, 160, "xxy_s_normal.png", "xxy_s_pressed.png"},
    };
    // Tabs first, pages second, in the same table order: tab i switches to page i. This is why
    // addPage adds a page even when its folder is missing.
    for (const auto& page : kPages) {
        addTab(QString::fromLatin1(page.normalImage), QString::fromLatin1(page.checkedImage));
    }
    for (const auto& page : kPages) {
        addPage(resourceFolder + QString::fromLatin1(page.folder), page.cellSize, page.iconSize,
                page.kind);
    }

    pages->setCurrentIndex(0);
    // The window filters its own events, so that eventFilter sees WindowDeactivate.
    installEventFilter(this);
    center();
}

bool EmojiForm::eventFilter(QObject* watched, QEvent* event) {
    // Clicking outside takes activation away and closes the picker. Returning false still lets the
    // event through to normal handling.
    if (watched == this && event->type() == QEvent::WindowDeactivate) {
        hide();
    }
    return false;
}

void EmojiForm::keyPressEvent(QKeyEvent* event) {
    // The pages pass Escape on to their window.
    if (event->key() == Qt::Key_Escape) {
        hide();
        event->accept();
        return;
    }
    ShadowWindow::keyPressEvent(event);
}

void EmojiForm::addTab(const QString& normalImage, const QString& checkedImage) {
    const int index = tabs->count();

    auto* cell = new QWidget;
    cell->setFixedSize(kTabCell, kTabCell);
    auto* cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton;
    button->setFixedSize(kTabButton, kTabButton);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    // The tab images are loaded from ./resource/stickers relative to the working directory, not
    // from resourceFolder.
    button->setStyleSheet(QStringLiteral(" QPushButton {border:none; background: "
                                         "url(./resource/stickers/%1);} "
                                         "QPushButton:checked{border:none; background: "
                                         "url(./resource/stickers/%2);}")
                              .arg(normalImage, checkedImage));
    cellLayout->addWidget(button, 0, Qt::AlignCenter);
    // The index is taken before the item is added, so it equals this tab's position in the strip
    // and in the page stack.
    connect(button, &QPushButton::released, this, [this, index] { pages->setCurrentIndex(index); });

    auto* item = new QListWidgetItem(tabs);
    tabs->setItemWidget(item, cell);
    item->setSizeHint(cell->size());

    // Only the first tab starts checked, to match setCurrentIndex(0) in the constructor.
    if (tabGroup->buttons().isEmpty()) {
        button->setChecked(true);
    }
    // The group id is the count before adding, so it matches the tab index.
    tabGroup->addButton(button, tabGroup->buttons().size());
}

void EmojiForm::addPage(const QString& folder, int cellSize, int iconSize, int type) {
    auto* page = new QListWidget(pages);
    page->setFixedSize(kWidth, kPageHeight);
    setUpIconList(page);
    // pick reads back the kind and path roles set below.
    connect(page, &QListWidget::itemClicked, this, &EmojiForm::pick);

    // A missing folder still gets its (empty) page: every tab selects the page at
    // its own index, and must not end up showing the next set's stickers.
    if (QDir(folder).exists()) {
        const EmojiCatalog catalog;
        QStringList paths;
        collectEntries(folder, &paths);
        for (const QString& path : paths) {
            // Other files and folders in the emoji folder are skipped, since only catalogue images
            // can be sent as codes.
            if (type == Emoji && catalog.codeForFile(path).isEmpty()) {
                continue;  // only catalogue images can be sent as codes
            }
            auto* cell = new QWidget;
            cell->setFixedSize(cellSize, cellSize);
            auto* cellLayout = new QHBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            auto* icon = new QLabel;
            icon->setPixmap(QPixmap(path));
            icon->setFixedSize(iconSize, iconSize);
            icon->setScaledContents(true);
            // Lets clicks pass through the label to the list, so itemClicked fires for the whole
            // cell.
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            cellLayout->addWidget(icon, 0, Qt::AlignCenter);

            auto* item = new QListWidgetItem(page);
            page->setItemWidget(item, cell);
            item->setSizeHint(cell->size());
            // These roles carry the kind and the full file path to pick, which reads them back.
            item->setData(KindRole, type);
            item->setData(PathRole, path);
        }
    }
    pages->addWidget(page);
}

void EmojiForm::pick(QListWidgetItem* item) {
    const QString path = item->data(PathRole).toString();
    const int type = item->data(KindRole).toInt();
    // The path is the absolute path of the clicked image; the window hides once the signal has
    // been handled.
    emit onEmojiItemClicked(type, path);
    hide();
}
