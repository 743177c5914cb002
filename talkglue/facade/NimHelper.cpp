/*
 * Builds one-to-one IM messages as JSON texts ready for sending, each paired with its client
 * message id. Both builders first run start(), which parses the extension JSON and fills the
 * shared settings, a fresh id and a time tag. A text message is then formatted by
 * Talk::MakeTextMsgJson. A sticker is assembled as a custom IMMessage whose attachment names the
 * catalog and chartlet. An extension text that does not parse yields an empty NimMsgPair.
 */
#include "NimHelper.h"

#include <json/json.h>

#include <QDateTime>
#include <QUuid>
#include <cstdint>
#include <string>

#include "sdk/IMMessage.h"
#include "sdk/IMMessageOptions.h"
#include "sdk/JsonText.h"
#include "sdk/Talk.h"

namespace {

constexpr int kOneToOne = 0;
constexpr int kCustomMessage = 100;
constexpr int kStickerAttachment = 3;
// The body of a sticker message, for clients that cannot show the sticker.
const char* const kStickerBody = "贴图消息";

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// What both builders start from: the settings carrying the extension, a new
// client message id and the time tag in whole seconds.
struct Start {
    nim::IMMessageOptions options;
    std::string clientMsgId;
    std::int64_t timetag = 0;
};

bool start(const QString& extJson, Start& out) {
    Json::Value ext;
    if (!nim::ParseJsonValue(utf8(extJson), ext)) {
        return false;
    }
    out.options.resendFlag = 0;
    out.options.serverExt = ext;
    out.clientMsgId = utf8(QUuid::createUuid().toString());
    // Seconds times 1000: the tag is in milliseconds but always falls on a whole second, e.g.
    // 1700000000 s gives 1700000000000.
    out.timetag = static_cast<std::int64_t>(QDateTime::currentSecsSinceEpoch()) * 1000;
    return true;
}

}  // namespace

NimHelper& NimHelper::operator=(const NimHelper&) = default;
NimHelper& NimHelper::operator=(NimHelper&&) = default;

NimMsgPair NimHelper::makeTextMsg(const QString& toAccount, const QString& text,
                                  const QString& extJson) {
    Start s;
    if (!start(extJson, s)) {
        return NimMsgPair();
    }
    const std::string json = nim::Talk::MakeTextMsgJson(utf8(toAccount), kOneToOne, s.clientMsgId,
                                                        utf8(text), s.options, s.timetag);
    return NimMsgPair(QString::fromStdString(json), QString::fromStdString(s.clientMsgId));
}

NimMsgPair NimHelper::makeStickerMsg(const QString& toAccount, const QString& catalog,
                                     const QString& chartlet, const QString& extJson) {
    Start s;
    if (!start(extJson, s)) {
        return NimMsgPair();
    }
    Json::Value attach(Json::objectValue);
    // The compact attachment reads {"data":{"catalog":...,"chartlet":...},"type":3} once written
    // below.
    attach["type"] = kStickerAttachment;
    attach["data"]["catalog"] = utf8(catalog);
    attach["data"]["chartlet"] = utf8(chartlet);

    nim::IMMessage message;
    message.sessionType = kOneToOne;
    message.receiverAccid = utf8(toAccount);
    message.type = kCustomMessage;
    message.clientMsgId = s.clientMsgId;
    message.timetag = s.timetag;
    message.content = kStickerBody;
    message.attach = nim::WriteJsonCompact(attach);
    message.settings = s.options;

    Json::Value json;
    // This is written with flag true, unlike messageText in NimIMClient, which uses false for
    // received and queried messages.
    message.ToJson(json, true);
    return NimMsgPair(QString::fromStdString(nim::WriteJsonCompact(json)),
                      QString::fromStdString(s.clientMsgId));
}
