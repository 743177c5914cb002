/*
 * Builds the row of one open session once setData is called: the peer's avatar, the name shortened
 * to fit, and a close button whose release emits delSessionItem with the row's session id. setData
 * stores the four values before building the widgets.
 */
#include "SessionItem.h"

#include <QHBoxLayout>
#include <QLabel>

#include "AvatarCache.h"
#include "AvatarView.h"
#include "CloseButton.h"
#include "ElidedWidget.h"

SessionItem::SessionItem() : QWidget(nullptr) {}

void SessionItem::setData(QString peerUid, QString sessionId, QString name, QString avatar) {
    peerUid_ = peerUid;
    sessionId_ = sessionId;
    name_ = name;
    avatar_ = avatar;

    // SessionList::addSession takes the item's size hint from row->size(), so the fixed size is
    // set here, before the row is added.
    setFixedSize(130, 50);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(10);

    auto* avatarView = new AvatarView(this);
    avatarView->setFixedSize(40, 40);
    layout->addWidget(avatarView);
    AvatarCache::show(avatarView, avatar_, this, sessionId_);

    auto* nameLabel = new ElidedWidget<QLabel>(true, QString());
    // The name is the peer's own choice: shown as the characters it holds.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    nameLabel->setElidedText(name_);
    nameLabel->setFixedWidth(40);
    nameLabel->setStyleSheet(QStringLiteral("QLabel{color:#FFFFFFFF}"));
    layout->addWidget(nameLabel);

    auto* closeButton = new CloseButton(this, CloseButton::SignalOnly);
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    // The lambda reads sessionId_ when the button is released, not when the connection is made.
    connect(closeButton, &QPushButton::released, this, [this] { emit delSessionItem(sessionId_); });
}
