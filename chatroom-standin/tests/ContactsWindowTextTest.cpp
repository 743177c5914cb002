// Names and status texts that reach the contacts window from accounts and the
// runtime show as the characters they hold, never as markup.
#include <gtest/gtest.h>

#include <QLabel>

#include "ContactsWindow.h"
#include "LocalPicture.h"

namespace {

TEST(ContactsWindow, TextsWithMarkupShowTheirCharactersAndLoadNoFile) {
    LocalPicture picture;
    ASSERT_TRUE(picture.valid());
    const QString hostile = picture.markup();

    ContactsWindow window(hostile);
    window.setStatus(QStringLiteral("Could not log in (%1)").arg(hostile));
    window.setError(hostile);
    window.show();

    int shown = 0;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().contains(hostile)) {
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(window.statusText(), QStringLiteral("Could not log in (%1)").arg(hostile));
    EXPECT_FALSE(LocalPicture::drawnIn(window.grab().toImage()));
}

}  // namespace
