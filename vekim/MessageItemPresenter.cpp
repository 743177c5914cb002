#include "MessageItemPresenter.h"

#include <QDebug>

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

// Says once per run that read states could not be saved: a store that fails
// one save usually fails the next ones as well.
void reportUnsaved() {
    static bool reported = false;
    if (!reported) {
        reported = true;
        qCritical().noquote() << "read states of messages could not be saved.";
    }
}

// Stores one state unless `always` is false and the stored one is the same.
// An older state is removed first (through the private storage, as every
// removal of the window goes).
bool writeState(KeyValueStore* kv, const QString& table, const QString& clientMsgId, bool read,
                bool always) {
    int stored = 0;
    const bool exists = kv->load(table, clientMsgId, stored);
    if (exists && !always && (stored == 1) == read) {
        return true;
    }
    if (exists) {
        PrivateStorage::GetInstance()->Remove(table, clientMsgId);
    }
    return kv->save(table, clientMsgId, read ? 1 : 0);
}

// Ends what `together` began: commits when every write went well, else takes
// it all back, so that no removal stays without its save.
bool finish(KeyValueStore* kv, bool together, bool saved) {
    if (together) {
        saved = saved ? kv->commit() : (kv->rollback(), false);
    }
    if (!saved) {
        reportUnsaved();
    }
    return saved;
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
        reportUnsaved();
        return false;
    }
    const bool together = kv->transaction();
    const bool saved = writeState(kv, tableOf(sessionId), clientMsgId, read, true);
    return finish(kv, together, saved);
}

bool MessageItemPresenter::saveReadStates(const QString& sessionId,
                                          const QVector<QPair<QString, bool>>& states) {
    if (states.isEmpty()) {
        return true;
    }
    KeyValueStore* kv = store();
    if (!kv) {
        reportUnsaved();
        return false;
    }
    const QString table = tableOf(sessionId);
    const bool together = kv->transaction();
    bool saved = true;
    for (const auto& state : states) {
        saved = writeState(kv, table, state.first, state.second, false) && saved;
    }
    return finish(kv, together, saved);
}
