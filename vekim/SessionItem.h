#pragma once

#include <QString>
#include <QWidget>

// The row of one open session: the peer's avatar, the peer's name shortened to
// fit, and a close button.
class SessionItem : public QWidget {
    Q_OBJECT
public:
    SessionItem();

    // Builds the row; called once, right after construction.
    void setData(QString peerUid, QString sessionId, QString name, QString avatar);

    QString sessionId() const { return sessionId_; }
    QString name() const { return name_; }
    QString avatar() const { return avatar_; }
    QString peerUid() const { return peerUid_; }

signals:
    // The close button was released; `id` is the row's session id.
    void delSessionItem(QString id);

private:
    QString peerUid_;
    QString sessionId_;
    QString name_;
    QString avatar_;
};
