#pragma once

#include "ShadowWindow.h"

class QButtonGroup;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;

// The emoji and sticker picker: one page of images per tab, the emoji page first,
// then one page per sticker set. Picking an image emits it and hides the picker,
// and so do activating any other window and Escape.
class EmojiForm : public ShadowWindow {
    Q_OBJECT
public:
    // Data roles of every page item.
    static constexpr int KindRole = Qt::UserRole + 1024;  // 0 emoji, 1 sticker
    static constexpr int PathRole = Qt::UserRole + 1025;  // absolute path of the image

    enum Kind { Emoji = 0, Sticker = 1 };

    explicit EmojiForm(QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

    void addTab(const QString& normalImage, const QString& checkedImage);
    void addPage(const QString& folder, int cellSize, int iconSize, int type);

signals:
    void onEmojiItemClicked(int type, QString path);

protected:
    // Builds the picker over the images of another resource folder.
    EmojiForm(QWidget* parent, const QString& resourceFolder);
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pick(QListWidgetItem* item);

    QStackedWidget* pages;
    QListWidget* tabs;
    QButtonGroup* tabGroup;
};
