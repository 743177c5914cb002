// The emoji and sticker picker, built over the program's own resource folder and
// over small resource folders made for a case.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "EmojiCatalog.h"
#include "EmojiForm.h"

namespace {

// The picker over another resource folder.
class PickerOver : public EmojiForm {
public:
    // Passes a null parent and the given folder, so the picker reads images from a folder built
    // for the test case.
    explicit PickerOver(const QString& resourceFolder) : EmojiForm(nullptr, resourceFolder) {}
};

// Looks only at direct children, so the picker's one stack of pages is found and no widget nested
// in a cell is matched.
QStackedWidget* pagesOf(EmojiForm& form) {
    return form.findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// Direct children only: the page lists are children of the stack, so this matches the tab strip
// and not a page.
QListWidget* tabsOf(EmojiForm& form) {
    return form.findChild<QListWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// Gives null if the page at that index is not a list widget, which makes the caller's next use
// crash rather than pass.
QListWidget* page(EmojiForm& form, int index) {
    return qobject_cast<QListWidget*>(pagesOf(form)->widget(index));
}

// Each tab is a list item whose item widget holds the checkable button.
QPushButton* tabButton(EmojiForm& form, int index) {
    QListWidget* tabs = tabsOf(form);
    return tabs->itemWidget(tabs->item(index))->findChild<QPushButton*>();
}

// Reads the path every item stores under PathRole, in list order.
QStringList pathsOn(QListWidget* list) {
    QStringList paths;
    for (int i = 0; i < list->count(); ++i) {
        paths << list->item(i)->data(EmojiForm::PathRole).toString();
    }
    return paths;
}

// Keeps the text after the last "/" (the whole string when there is none, since -1 + 1 is 0) and
// sorts, so comparisons do not depend on the order the picker found the files in.
QStringList fileNamesOn(QListWidget* list) {
    QStringList names;
    for (const QString& path : pathsOn(list)) {
        names << path.mid(path.lastIndexOf('/') + 1);
    }
    names.sort();
    return names;
}

// Clicks the centre, where the image sits, as a user would.
void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Polls the event loop for up to 3000 ms, as showing, activating and hiding go through the window
// system.
bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 3000);
}

// Small resource folders: some catalogue emoji plus images the catalogue does not
// know, and the three sticker folders unless left out.
class SmallResources : public ::testing::Test {
protected:
    // Without a working temporary folder no case below can build its resources.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A fresh resource folder; returns its path, with the trailing "/" of the
    // program's own.
    QString build(const QStringList& missing = {}) {
        // Each call gets its own numbered subfolder ("1/", "2/", ...), so several builds in one
        // test never share files.
        root_ = dir_.filePath(QString::number(++made_)) + "/";
        if (!missing.contains("emoji")) {
            addImage("emoji/emoji_00.png");
            addImage("emoji/emoji_145.png");
            addImage("emoji/emoji_115.png");
            // Known neither by name nor by the catalogue, so the emoji page must leave these two
            // out.
            addImage("emoji/emoji_999.png");  // not in the catalogue
            addImage("emoji/smile.png");      // not in the catalogue
            // A catalogue file in a subfolder, to check that the search reaches nested folders.
            addImage("emoji/more/emoji_36.png");
        }
        // QMap iterates in key order, so the sets are written as ajmd, lt, xxy.
        const QMap<QString, QStringList> stickers = {
            {"ajmd", {"ajmd001", "ajmd002"}},
            {"lt", {"lt001"}},
            {"xxy", {"xxy001", "xxy002", "xxy003"}},
        };
        for (auto it = stickers.begin(); it != stickers.end(); ++it) {
            // Leaving out a key skips the whole folder, so that set's folder does not exist at
            // all.
            if (missing.contains(it.key())) {
                continue;
            }
            for (const QString& name : it.value()) {
                addImage(QString("stickers/%1/%2.png").arg(it.key(), name));
            }
        }
        // A non-image file in the lt folder, to show that sticker pages list every file.
        if (!missing.contains("lt")) {
            addText("stickers/lt/readme.txt");
        }
        return root_;
    }

private:
    // Writes a 20x20 green PNG, first creating any missing parent folders; a failed ASSERT here
    // returns from the helper only, and the test goes on.
    void addImage(const QString& relative) {
        const QString path = root_ + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::green);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    // The content is plain text, so the file cannot be decoded as an image.
    void addText(const QString& relative) {
        QFile file(root_ + relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }

    // Deleted with all its contents when the fixture is destroyed.
    QTemporaryDir dir_;
    QString root_;
    // Counts the builds so far, naming each new subfolder.
    int made_ = 0;
};

}  // namespace

// Pins the class name, its base class and the exact values of both item roles.
TEST(EmojiForm, MetaObject) {
    const QMetaObject& meta = EmojiForm::staticMetaObject;
    EXPECT_STREQ(meta.className(), "EmojiForm");
    EXPECT_STREQ(meta.superClass()->className(), "ShadowWindow");
    // The class must declare at least one method of its own before the first one is read.
    ASSERT_GT(meta.methodCount(), meta.methodOffset());
    const QMetaMethod first = meta.method(meta.methodOffset());
    // The first method the class declares itself is the signal that carries a kind and a path.
    EXPECT_EQ(first.methodSignature(), "onEmojiItemClicked(int,QString)");
    EXPECT_EQ(first.methodType(), QMetaMethod::Signal);
    EXPECT_EQ(EmojiForm::KindRole, 1280);
    EXPECT_EQ(EmojiForm::PathRole, 1281);
}

// The picker as the program builds it, over the images drawn at build time.
TEST(EmojiForm, BuiltOverTheProgramsResources) {
    // The one-argument form reads the program's own resource folder.
    EmojiForm form(nullptr);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.minimumSize(), QSize(550, 400));
    EXPECT_EQ(form.maximumSize(), QSize(550, 400));
    EXPECT_FALSE(form.isVisible());  // built hidden; the session window shows it

    QListWidget* tabs = tabsOf(form);
    // Four tabs: the emoji page, then the ajmd, lt and xxy sticker sets.
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->styleSheet(), " QListWidget {border:none; background: #fff0f2f5;} ");
    EXPECT_EQ(tabs->size(), QSize(550, 60));
    const char* tabImages[4][2] = {{"emoj_s_normal.png", "emoj_s_pressed.png"},
                                   {"ajmd_s_normal.png", "ajmd_s_pressed.png"},
                                   {"lt_s_normal.png", "lt_s_pressed.png"},
                                   {"xxy_s_normal.png", "xxy_s_pressed.png"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        QPushButton* button = tabButton(form, i);
        EXPECT_EQ(button->size(), QSize(40, 40));
        EXPECT_TRUE(button->isCheckable());
        EXPECT_EQ(button->styleSheet(),
                  QString(" QPushButton {border:none; background: url(./resource/stickers/%1);} "
                          "QPushButton:checked{border:none; background: "
                          "url(./resource/stickers/%2);}")
                      .arg(tabImages[i][0], tabImages[i][1]));
        // The tab images are there, relative to the program's folder.
        EXPECT_FALSE(QImage(QString("./resource/stickers/") + tabImages[i][0]).isNull());
        EXPECT_FALSE(QImage(QString("./resource/stickers/") + tabImages[i][1]).isNull());
        // Each button's id in the button group equals its tab index.
        EXPECT_EQ(form.findChild<QButtonGroup*>()->id(button), i);
        EXPECT_EQ(tabs->item(i)->sizeHint(), QSize(60, 60));
    }

    QStackedWidget* pages = pagesOf(form);
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(tabButton(form, 0)->isChecked());
    // Every catalogue emoji is offered, and nothing else.
    QListWidget* emoji = page(form, 0);
    // 125 equals the number of rows in the catalogue table.
    ASSERT_EQ(emoji->count(), 125);
    const EmojiCatalog catalog;
    for (const QString& path : pathsOn(emoji)) {
        EXPECT_FALSE(catalog.codeForFile(path).isEmpty()) << path.toStdString();
        // absolutePath() drops the doubled and trailing separators, so "/" is appended to match
        // whole folder names only.
        EXPECT_TRUE(path.startsWith(QDir(resourceDir() + "/emoji/").absolutePath() + "/"));
    }
    EXPECT_EQ(emoji->item(0)->sizeHint(), QSize(49, 49));
    QLabel* icon = emoji->itemWidget(emoji->item(0))->findChild<QLabel*>();
    EXPECT_EQ(icon->size(), QSize(24, 24));
    EXPECT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull());
    // Every sticker set has its stickers.
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        QListWidget* stickers = page(form, i);
        EXPECT_GT(stickers->count(), 0);
        // Sticker cells are 176x176 and show a 160x160 image, against 49x49 cells with 24x24
        // images on the emoji page.
        EXPECT_EQ(stickers->item(0)->sizeHint(), QSize(176, 176));
        // Kind 1 marks a sticker, against 0 for an emoji.
        EXPECT_EQ(stickers->item(0)->data(EmojiForm::KindRole).toInt(), 1);
        EXPECT_EQ(stickers->itemWidget(stickers->item(0))->findChild<QLabel*>()->size(),
                  QSize(160, 160));
    }
}

TEST_F(SmallResources, EmojiPageOffersOnlyCatalogueImagesAndStickerPagesEveryFile) {
    // emoji_999.png and smile.png exist but are not in the catalogue, so four files remain.
    PickerOver form(build());

    QListWidget* emoji = page(form, 0);
    // Sorted as strings, so "emoji_36.png" comes after "emoji_145.png".
    EXPECT_EQ(fileNamesOn(emoji),
              QStringList({"emoji_00.png", "emoji_115.png", "emoji_145.png", "emoji_36.png"}));
    for (int i = 0; i < emoji->count(); ++i) {
        EXPECT_EQ(emoji->item(i)->data(EmojiForm::KindRole), QVariant(0));
    }
    // Files in sub-folders are found as well, with their absolute paths.
    const QString nested = pathsOn(emoji).filter("emoji_36.png").value(0);
    EXPECT_TRUE(QFileInfo(nested).isAbsolute());
    EXPECT_TRUE(nested.endsWith("/emoji/more/emoji_36.png"));
    EXPECT_TRUE(QFileInfo::exists(nested));

    EXPECT_EQ(fileNamesOn(page(form, 1)), QStringList({"ajmd001.png", "ajmd002.png"}));
    // A file that is no image still gets its (empty) cell.
    EXPECT_EQ(fileNamesOn(page(form, 2)), QStringList({"lt001.png", "readme.txt"}));
    EXPECT_EQ(fileNamesOn(page(form, 3)), QStringList({"xxy001.png", "xxy002.png", "xxy003.png"}));
    for (int i = 1; i < 4; ++i) {
        QListWidget* stickers = page(form, i);
        for (int k = 0; k < stickers->count(); ++k) {
            EXPECT_EQ(stickers->item(k)->data(EmojiForm::KindRole), QVariant(1));
            EXPECT_TRUE(
                QFileInfo(stickers->item(k)->data(EmojiForm::PathRole).toString()).isAbsolute());
        }
    }
}

TEST_F(SmallResources, FirstTabIsCheckedAndPage0ShownAtFirstOpening) {
    PickerOver form(build());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(pagesOf(form)->currentIndex(), 0);
    EXPECT_TRUE(pagesOf(form)->currentWidget()->isVisible());
    EXPECT_TRUE(tabButton(form, 0)->isChecked());
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(tabButton(form, i)->isChecked());
    }
}

TEST_F(SmallResources, EachTabSelectsItsPageExclusively) {
    PickerOver form(build());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The order goes backwards and repeats a tab, so each click must also clear whichever tab was
    // checked before.
    for (int i : {2, 3, 1, 0, 3}) {
        SCOPED_TRACE(i);
        click(tabButton(form, i));
        EXPECT_EQ(pagesOf(form)->currentIndex(), i);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(tabButton(form, k)->isChecked(), k == i);
        }
    }
    // Clicking the chosen tab again keeps it chosen.
    click(tabButton(form, 3));
    EXPECT_TRUE(tabButton(form, 3)->isChecked());
    EXPECT_EQ(pagesOf(form)->currentIndex(), 3);
}

// A missing folder keeps its tab, and every tab keeps showing its own set.
TEST_F(SmallResources, MissingFolderKeepsItsTabAndTheOtherTabsTheirPages) {
    struct Case {
        QStringList missing;
    } cases[] = {{{"lt"}}, {{"ajmd", "xxy"}}, {{"emoji"}}, {{"emoji", "ajmd", "lt", "xxy"}}};
    const QStringList folders = {"emoji", "ajmd", "lt", "xxy"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing.join(",").toStdString());
        PickerOver form(build(c.missing));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_EQ(tabsOf(form)->count(), 4);
        ASSERT_EQ(pagesOf(form)->count(), 4);
        for (int i = 0; i < 4; ++i) {
            click(tabButton(form, i));
            ASSERT_EQ(pagesOf(form)->currentIndex(), i);
            const QStringList names = fileNamesOn(page(form, i));
            if (c.missing.contains(folders[i])) {
                EXPECT_TRUE(names.isEmpty()) << i;
            } else {
                ASSERT_FALSE(names.isEmpty()) << i;
                // Checks that the page holds its own set's files, not those of a neighbouring
                // page.
                EXPECT_TRUE(i == 0 ? names.first().startsWith("emoji_")
                                   : names.first().startsWith(folders[i]))
                    << i;
            }
        }
    }
}

TEST_F(SmallResources, PickingEmitsKindAndPathThenHides) {
    PickerOver form(build());
    // Records every emission of the signal with its kind and path.
    QSignalSpy picked(&form, &EmojiForm::onEmojiItemClicked);
    const EmojiCatalog catalog;

    struct Case {
        int page;
        int kind;
    } cases[] = {{0, 0}, {3, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Each case starts from zero recorded picks and shows the picker again, since the pick
        // before hid it.
        picked.clear();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        click(tabButton(form, c.page));
        QListWidget* list = page(form, c.page);
        // The last item is chosen because it may sit below the visible area and needs scrolling.
        QListWidgetItem* item = list->item(list->count() - 1);
        QWidget* cell = list->itemWidget(item);
        ASSERT_TRUE(waitFor([&] { return cell->isVisible(); }));
        list->scrollToItem(item);
        // Lets the list scroll and lay out before the click lands on the cell.
        QApplication::processEvents();
        click(cell);  // where the user clicks: on the image

        // Exactly one pick per click; a second emission would fail here.
        ASSERT_EQ(picked.count(), 1);
        EXPECT_EQ(picked.at(0).at(0).toInt(), c.kind);
        const QString path = picked.at(0).at(1).toString();
        EXPECT_EQ(path, item->data(EmojiForm::PathRole).toString());
        EXPECT_TRUE(QFileInfo::exists(path));
        if (c.kind == 0) {
            // An emoji pick must carry a path the catalogue can turn back into a code.
            EXPECT_FALSE(catalog.codeForFile(path).isEmpty());
        }
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(SmallResources, ActivatingAnotherWindowHidesThePicker) {
    PickerOver form(build());
    QWidget other;
    other.resize(200, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    // The second round shows that a picker hidden this way can be shown and hidden again.
    for (int round = 0; round < 2; ++round) {  // hiding keeps it for the next use
        SCOPED_TRACE(round);
        form.showNormal();
        form.activateWindow();
        // Activation is granted by the window system, so the test waits for it rather than
        // assuming it.
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &form; }));
        other.activateWindow();
        // Only a picker that hides on losing activation becomes invisible here.
        ASSERT_TRUE(waitFor([&] { return !form.isVisible(); }));
        EXPECT_EQ(QApplication::activeWindow(), &other);
    }
}

TEST_F(SmallResources, EventFilterNeverConsumes) {
    PickerOver form(build());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Calls the filter directly with bare events, so no window system is involved.
    QEvent activate(QEvent::WindowActivate);
    // The filter returns false in both cases, so the events still reach their usual handlers.
    EXPECT_FALSE(form.eventFilter(&form, &activate));
    EXPECT_TRUE(form.isVisible());
    QEvent deactivate(QEvent::WindowDeactivate);
    EXPECT_FALSE(form.eventFilter(&form, &deactivate));
    // Deactivation alone is enough to hide the picker.
    EXPECT_FALSE(form.isVisible());
}

// Escape closes the picker wherever the keyboard is in it, and a closed picker
// opens again for the next use.
TEST_F(SmallResources, EscapeHidesThePicker) {
    PickerOver form(build());
    // Each lambda looks its widget up only when called, in the form as it stands at that moment.
    const std::function<QWidget*()> targets[] = {
        [&] { return static_cast<QWidget*>(&form); },
        [&] { return static_cast<QWidget*>(page(form, 0)); },
        [&] { return static_cast<QWidget*>(tabsOf(form)); },
        [&] { return static_cast<QWidget*>(tabButton(form, 1)); },
    };
    int n = 0;
    for (const auto& target : targets) {
        SCOPED_TRACE(n++);
        form.showNormal();
        form.activateWindow();
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &form; }));
        QWidget* widget = target();
        widget->setFocus();
        // An ordinary key first, to show that not every key press closes the picker.
        QTest::keyClick(widget, Qt::Key_A);
        EXPECT_TRUE(form.isVisible()) << "only Escape closes it";
        QTest::keyClick(widget, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    }
}
