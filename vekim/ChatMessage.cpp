#include "ChatMessage.h"

#include <jsonread/JsonReader.h>

namespace {

// Numbers arrive as JSON doubles; the fraction, if any, is dropped. A number
// from a peer that no 64-bit integer can hold (1e300, say) reads as 0: the
// conversion of such a double is undefined.
qint64 int64Of(const QJsonObject& json, const char* key) {
    const double number = json.value(QLatin1String(key)).toDouble();
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(number >= -kLimit && number < kLimit)) {
        return 0;
    }
    return static_cast<qint64>(number);
}

QString textOf(const QJsonObject& json, const char* key) {
    return json.value(QLatin1String(key)).toString();
}

int intOf(const QJsonObject& json, const char* key) {
    return json.value(QLatin1String(key)).toInt();
}

}  // namespace

ChatMessage::ChatMessage(const QJsonObject& json)
    : toType(intOf(json, "to_type")),
      toAccount(textOf(json, "to_accid")),
      fromId(textOf(json, "from_id")),
      time(int64Of(json, "time")),
      msgBody(textOf(json, "msg_body")),
      msgType(intOf(json, "msg_type")),
      msgAttach(textOf(json, "msg_attach")),
      clientMsgId(textOf(json, "client_msg_id")),
      localResPath(textOf(json, "local_res_path")),
      talkId(textOf(json, "talk_id")),
      resId(textOf(json, "res_id")),
      logStatus(intOf(json, "log_status")),
      logSubStatus(intOf(json, "log_sub_status")),
      serverExt(textOf(json, "server_ext")),
      fromClientType(intOf(json, "from_client_type")),
      fromDeviceId(textOf(json, "from_device_id")),
      fromNick(textOf(json, "from_nick")),
      serverMsgId(int64Of(json, "server_msg_id")) {}

// The attachment is the sender's text, unchanged by anyone on the way: read
// as all JSON from outside is, bounded, the last of a repeated key winning.
bool ChatMessage::attachment(QJsonObject* object) const {
    return jsonread::JsonReader().readObject(msgAttach.toUtf8(), *object);
}
