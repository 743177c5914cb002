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
#include "QtReaderLeaks.h"
#include "SessionPresenter.h"

namespace {

void readMessage(const QJsonObject& json) {
    const ChatMessage message(json);
    QString text;
    bool isSticker = false;
    SessionPresenter::bubbleContent(message, &text, &isSticker);
    QDateTime::fromMSecsSinceEpoch(message.time).toString(QStringLiteral("MM-dd hh:mm"));
    const QtReaderLeaks qtReaderLeaks;
    QJsonDocument::fromJson(message.serverExt.toUtf8()).object().value(QLatin1String("uid"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The sticker paths lie under the application's folder.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

// Qt's reads of the raw input (the payload, the sender's extension, a
// message inside a text) run with the leak checker off: see QtReaderLeaks.h.
// What our code reads from them stays checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QJsonDocument doc;
    {
        const QtReaderLeaks qtReaderLeaks;
        doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    }
    if (!doc.isObject()) {
        return 0;
    }
    const QJsonObject json = doc.object();
    readMessage(json);
    for (const QJsonValue& element : json.value(QLatin1String("content")).toArray()) {
        readMessage(element.toObject());
    }
    // A read-state answer carries the message as a text.
    QJsonDocument inner;
    {
        const QtReaderLeaks qtReaderLeaks;
        inner = QJsonDocument::fromJson(json.value(QLatin1String("msg")).toString().toUtf8());
    }
    readMessage(inner.object());
    return 0;
}
