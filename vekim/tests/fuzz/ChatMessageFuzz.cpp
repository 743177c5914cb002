// Fuzzes the window's reading of a notification payload from the hub, as a
// peer may have written it: the received message (and each message of a
// history batch) becomes a ChatMessage and what its bubble shows, with the
// time and sender texts the presenter makes of it. Nothing may crash, overflow
// the stack or convert a number out of range.
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

#include "ChatMessage.h"
#include "SessionPresenter.h"

namespace {

void readMessage(const QJsonObject& json) {
    const ChatMessage message(json);
    QString text;
    bool isSticker = false;
    SessionPresenter::bubbleContent(message, &text, &isSticker);
    QDateTime::fromMSecsSinceEpoch(message.time).toString(QStringLiteral("MM-dd hh:mm"));
    QJsonDocument::fromJson(message.serverExt.toUtf8()).object().value(QLatin1String("uid"));
}

}  // namespace

// Qt 5.15's JSON parser leaks a value that a later duplicate key replaces
// ({"a":{},"a":1}): that leak is Qt's. Qt is built without frame pointers, so
// only the slow unwinder sees the parser on the stack of such an allocation.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QJsonDocument::fromJson\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The sticker paths lie under the application's folder.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (!doc.isObject()) {
        return 0;
    }
    const QJsonObject json = doc.object();
    readMessage(json);
    for (const QJsonValue& element : json.value(QLatin1String("content")).toArray()) {
        readMessage(element.toObject());
    }
    // A read-state answer carries the message as a text.
    const QJsonDocument inner =
        QJsonDocument::fromJson(json.value(QLatin1String("msg")).toString().toUtf8());
    readMessage(inner.object());
    return 0;
}
