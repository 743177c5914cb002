// Every row of the contacts window shows an avatar: the initials of the room
// or the account it stands for.
#include <gtest/gtest.h>

#include <QListWidget>

#include "AvatarInitials.h"
#include "ContactsWindow.h"

namespace {

// The colour at the middle of the top edge of a row's avatar, clear of the letter.
QColor rimOf(QListWidget* list, int row) {
    const QSize size = list->iconSize();
    const QImage icon = list->item(row)->icon().pixmap(size).toImage();
    return icon.pixelColor(icon.width() / 2, icon.height() / 10);
}

TEST(ContactsWindow, RoomsAndContactsShowTheirInitials) {
    ContactsWindow window(QStringLiteral("me"));
    ContactsWindow::Room lobby;
    lobby.id = 1;
    lobby.name = QStringLiteral("大厅");
    ContactsWindow::Room garden;
    garden.id = 2;
    garden.name = QStringLiteral("garden");
    window.setRooms({lobby, garden});
    window.addContact(QStringLiteral("lin"));
    window.addContact(QStringLiteral("lin"));  // listed once

    QListWidget* rooms = window.roomList();
    ASSERT_EQ(rooms->count(), 2);
    EXPECT_EQ(rimOf(rooms, 0), AvatarInitials::colourOf(lobby.name));
    EXPECT_EQ(rimOf(rooms, 1), AvatarInitials::colourOf(garden.name));

    QListWidget* contacts = window.contactList();
    ASSERT_EQ(contacts->count(), 2);
    EXPECT_EQ(contacts->item(0)->text(), QStringLiteral("echo"));
    EXPECT_EQ(rimOf(contacts, 0), AvatarInitials::colourOf(QStringLiteral("echo")));
    EXPECT_EQ(rimOf(contacts, 1), AvatarInitials::colourOf(QStringLiteral("lin")));
    // The picture is the initials' own, round.
    const QImage echo = contacts->item(0)->icon().pixmap(contacts->iconSize()).toImage();
    EXPECT_EQ(echo.convertToFormat(QImage::Format_ARGB32),
              AvatarInitials::picture(QStringLiteral("echo"), echo.width())
                  .convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
