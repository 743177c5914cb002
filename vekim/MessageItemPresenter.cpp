#include "MessageItemPresenter.h"

#include <kvstore/KeyValueStore.h>

#include "PrivateStorage.h"

namespace {

QString tableOf(const QString& sessionId) {
    return QStringLiteral("Session") + sessionId;
}

KeyValueStore* store() {
    return PrivateStorage::GetInstance()->store();
}

bool loadState(const QString& sessionId, const QString& clientMsgId, int& value) {
    KeyValueStore* kv = store();
    return kv && kv->load(tableOf(sessionId), clientMsgId, value);
}

}  // namespace

MessageItemPresenter::MessageItemPresenter(MessageItem* item) : QObject(nullptr), item(item) {}

bool MessageItemPresenter::hasReadState(QString sessionId, QString clientMsgId) {
    int value = 0;
    return loadState(sessionId, clientMsgId, value);
}

bool MessageItemPresenter::readState(QString sessionId, QString clientMsgId) {
    int value = 0;
    return loadState(sessionId, clientMsgId, value) && value == 1;
}

bool MessageItemPresenter::saveReadState(QString sessionId, QString clientMsgId, bool read) {
    KeyValueStore* kv = store();
    if (!kv) {
        return false;
    }
    const QString table = tableOf(sessionId);
    int stored = 0;
    if (kv->load(table, clientMsgId, stored)) {
        PrivateStorage::GetInstance()->Remove(table, clientMsgId);
    }
    return kv->save(table, clientMsgId, read ? 1 : 0);
}
