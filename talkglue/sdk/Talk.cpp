/*
 * Builds the runtime's message texts, sends and recalls messages, and turns the runtime's C
 * callbacks back into typed functions. Each Make*MsgJson starts an object with startMessage, adds
 * its body or attachment, and ends with finishMessage; file-carrying types go through
 * makeFileCarrying. Registrations store the caller's function in a per-type holder and give the
 * runtime a trampoline that parses the text and runs the held function, while a one-shot recall
 * uses detail::RunOnce. Texts the runtime allocates are copied and handed back by takeRuntimeText,
 * and the Read*Attach methods parse a received attachment into typed records.
 */
#include "sdk/Talk.h"

#include "sdk/CallPattern.h"
#include "sdk/Convert.h"
#include "sdk/JsonField.h"
#include "sdk/JsonText.h"
#include "sdk/SDKInstance.h"

namespace nim {

namespace {

using ImCall = detail::CallPattern<SDKInstance>;
using detail::AsText;
using detail::Member;

// The runtime's C interface of this family.
using ProgressCb = void (*)(std::int64_t, std::int64_t, const char* ext, const void* userData);
using AckCb = void (*)(const char* result, const void* userData);
using ContentCb = void (*)(const char* content, const char* ext, const void* userData);
using RecallCb = void (*)(int code, const char* content, const char* ext, const void* userData);
using FilterCb = bool (*)(const char* content, const char* ext, const void* userData);
// One registration signature for all kinds, differing only in the C callback type.
template <class Cb>
using RegFn = void (*)(const char* ext, Cb cb, const void* userData);
using SendFn = void (*)(const char* json, const char* ext, ProgressCb cb, const void* userData);
using StopFn = void (*)(const char* json, const char* ext);
using RecallFn = void (*)(const char* json, const char* notify, const char* ext, RecallCb cb,
                          const void* userData);
using RetweetFn = char* (*)(const char* srcJson, const char* clientMsgId, int sessionType,
                            const char* receiverId, const char* settings, std::int64_t timetag);
using AttachPathFn = char* (*)(const char* json);
using FreeBufFn = void (*)(void* data);

// Registration holders, one per kind, alive for the whole process.
template <class F>
detail::Holder<F>& holder() {
    // One static per callback type F, made on first use; the Reg* methods fill them and ClearAllCb
    // empties all seven.
    static auto& held = detail::MakeHolder<F>();
    return held;
}

// A text the runtime allocated for the caller: copied, then given back.
std::string takeRuntimeText(char* text) {
    // A null result yields an empty string, and nothing is freed.
    if (!text) {
        return std::string();
    }
    // The copy is taken first so that nothing reads the buffer after it is handed to
    // nim_global_free_buf.
    std::string copy(text);
    ImCall::Call<FreeBufFn>("nim_global_free_buf", static_cast<void*>(text));
    return copy;
}

bool readReceivedList(const std::string& text, std::list<IMMessage>& list) {
    Json::Value value;
    // Only a top-level array is accepted; any other text returns false with the list unchanged.
    if (!ParseJsonValue(text, value) || !value.isArray()) {
        return false;
    }
    for (const auto& item : value) {
        IMMessage message;
        // Each element is read with the Json::Value overload and appended in the runtime's order
        // after whatever the list already held.
        ReadReceivedMessage(item, message);
        list.push_back(message);
    }
    return true;
}

void onProgress(std::int64_t first, std::int64_t second, const char*, const void* userData) {
    // userData is the caller's ProgressCallback pointer from SendMsg, so that object must outlive
    // the send.
    if (!userData) {
        return;
    }
    // The caller owns the function; call a copy of it.
    const Talk::ProgressCallback fn = *static_cast<const Talk::ProgressCallback*>(userData);
    // An empty std::function is skipped rather than called.
    if (fn) {
        fn(first, second);
    }
}

void onAck(const char* result, const void* userData) {
    SendMessageArc ack;
    // The result of ReadSendAck is not checked; the held function receives the ack as far as it
    // was read.
    ReadSendAck(SafeString(result), ack);
    detail::RunHeld<Talk::AckCallback>(userData, ack);
}

// Events whose text becomes one record (or list) for a registered function.
template <class F, class Record, bool (*Read)(const std::string&, Record&)>
void onContent(const char* content, const char*, const void* userData) {
    Record record;
    // The reader's bool is ignored, so a text that fails to read still reaches the function as a
    // default or partly filled record.
    Read(SafeString(content), record);
    detail::RunHeld<F>(userData, record);
}

// The runtime's code is not passed on: a recall notification is a success.
void onRecallEvent(int, const char* content, const char*, const void* userData) {
    std::list<RecallMsgNotify> list;
    ReadRecallList(SafeString(content), list);
    // Goes to the held registration. onRecallResult below serves the one-shot RecallMsg through
    // RunOnce and does pass the runtime's code on.
    detail::RunHeld<Talk::RecallCallback>(userData, NIMResCode(200), list);
}

void onRecallResult(int code, const char* content, const char*, const void* userData) {
    std::list<RecallMsgNotify> list;
    ReadRecallList(SafeString(content), list);
    detail::RunOnce<Talk::RecallCallback>(userData, NIMResCode(code), list);
}

bool onFilter(const char* content, const char*, const void* userData) {
    IMMessage message;
    ReadReceivedMessage(SafeString(content), message);
    // AskHeld is called with false and the message, and the bool it returns is the answer given
    // back to the runtime.
    return detail::AskHeld<Talk::FilterCallback>(userData, false, message);
}

// The keys every builder starts with.
Json::Value startMessage(const std::string& receiverId, NIMSessionType sessionType,
                         const std::string& clientMsgId) {
    Json::Value message(Json::objectValue);
    message["to_accid"] = receiverId;
    message["to_type"] = sessionType;
    message["client_msg_id"] = clientMsgId;
    return message;
}

// The keys every builder ends with, and the text.
std::string finishMessage(Json::Value& message, const std::string& receiverId,
                          const IMMessageOptions& settings, std::int64_t timetag) {
    // "talk_id" repeats the receiver already stored in "to_accid"; the options are added after the
    // builder's own keys.
    message["talk_id"] = receiverId;
    settings.ToJson(message);
    // A timetag of 0 or less leaves "time" out of the text.
    if (timetag > 0) {
        message["time"] = Json::Int64(timetag);
    }
    return WriteJsonCompact(message);
}

std::string makeFileCarrying(const std::string& receiverId, NIMSessionType sessionType,
                             const std::string& clientMsgId, int type, const FileAttach& file,
                             Json::Value& attach, const std::string& filePath,
                             const IMMessageOptions& settings, std::int64_t timetag) {
    Json::Value message = startMessage(receiverId, sessionType, clientMsgId);
    // The caller's attach already holds the type's own keys (w, h, dur or name).
    // FileAttach::ToJsonText receives it and returns the text stored as "msg_attach".
    message["msg_attach"] = file.ToJsonText(attach);
    message["msg_type"] = type;
    message["local_res_path"] = filePath;
    // "res_id" reuses the client message id, and "local_res_path" takes filePath as given.
    message["res_id"] = clientMsgId;
    return finishMessage(message, receiverId, settings, timetag);
}

// The attachment object of a message of the given type; false for another
// type (nothing parsed) or an attachment that is no object.
bool attachmentOf(const IMMessage& message, int type, Json::Value& attach) {
    // A type mismatch returns false before any parsing; for example, an audio message (type 2)
    // asked for as kImage (1).
    if (message.type != type) {
        return false;
    }
    // The attachment travels as JSON text inside the message; it must parse and must be an object.
    return ParseJsonValue(message.attach, attach) && attach.isObject();
}

void readFileKeys(const Json::Value& attach, FileAttach& file) {
    file.displayName = AsText(Member(attach, "name"));
    file.fileExtension = AsText(Member(attach, "ext"));
    file.md5 = AsText(Member(attach, "md5"));
    file.url = AsText(Member(attach, "url"));
    // The size is read as unsigned 64-bit and stored in the signed field.
    file.size = static_cast<std::int64_t>(detail::AsUInt64(Member(attach, "size")));
}

std::int32_t readU32(const Json::Value& attach, const char* key) {
    // Read as unsigned and stored as signed, for the width, height and duration fields.
    return static_cast<std::int32_t>(detail::AsUInt32(Member(attach, key)));
}

// The values the builders write to "msg_type" and that attachmentOf compares with IMMessage::type.
enum MessageType {
    kText = 0,
    kImage = 1,
    kAudio = 2,
    kVideo = 3,
    kLocation = 4,
    kFile = 6,
    kTip = 10,
    kRobot = 11,
};

}  // namespace

void Talk::SendMsg(const std::string& json, const std::string&, const ProgressCallback* progress) {
    // With a progress pointer, onProgress is passed and gets that pointer as userData; without
    // one, both are null and no progress function is passed.
    if (progress) {
        ImCall::Call<SendFn>("nim_talk_send_msg", json.c_str(), static_cast<const char*>(nullptr),
                             &onProgress, static_cast<const void*>(progress));
    } else {
        ImCall::Call<SendFn>("nim_talk_send_msg", json.c_str(), static_cast<const char*>(nullptr),
                             static_cast<ProgressCb>(nullptr), static_cast<const void*>(nullptr));
    }
}

bool Talk::CancelSend(const std::string& clientMsgId, int type, const std::string& jsonExtension) {
    // An empty id returns false without calling the runtime.
    if (clientMsgId.empty()) {
        return false;
    }
    Json::Value stop(Json::objectValue);
    stop["client_msg_id"] = clientMsgId;
    stop["msg_type"] = type;
    // The stop request is its own small object of id and type, not the message text.
    const std::string text = WriteJsonCompact(stop);
    ImCall::Call<StopFn>("nim_talk_stop_send_msg", text.c_str(), jsonExtension.c_str());
    return true;
}

void Talk::RegAckCb(const AckCallback& cb, const std::string& jsonExtension) {
    // Each Reg* stores cb in the holder of its type and passes the matching trampoline; the held
    // function runs on later events, not here.
    ImCall::Register<RegFn<AckCb>>("nim_talk_reg_ack_cb", holder<AckCallback>(), cb, &onAck,
                                   jsonExtension.c_str());
}

void Talk::RegReceiveCb(const ReceiveCallback& cb, const std::string& jsonExtension) {
    // A single received message, which onContent reads with the text overload of
    // ReadReceivedMessage.
    ImCall::Register<RegFn<ContentCb>>("nim_talk_reg_receive_cb", holder<ReceiveCallback>(), cb,
                                       &onContent<ReceiveCallback, IMMessage, &ReadReceivedMessage>,
                                       jsonExtension.c_str());
}

void Talk::RegReceiveMsgsCb(const ReceiveBatchCallback& cb, const std::string& jsonExtension) {
    // A batch arrives as one array text, which readReceivedList reads.
    ImCall::Register<RegFn<ContentCb>>(
        "nim_talk_reg_receive_msgs_cb", holder<ReceiveBatchCallback>(), cb,
        &onContent<ReceiveBatchCallback, std::list<IMMessage>, &readReceivedList>,
        jsonExtension.c_str());
}

void Talk::RegBroadcastCb(const BroadcastCallback& cb, const std::string& jsonExtension) {
    ImCall::Register<RegFn<ContentCb>>(
        "nim_talk_reg_receive_broadcast_cb", holder<BroadcastCallback>(), cb,
        &onContent<BroadcastCallback, BroadcastMessage, &ReadBroadcastMessage>,
        jsonExtension.c_str());
}

void Talk::RegBroadcastBatchCb(const BroadcastBatchCallback& cb, const std::string& jsonExtension) {
    ImCall::Register<RegFn<ContentCb>>(
        "nim_talk_reg_receive_broadcast_msgs_cb", holder<BroadcastBatchCallback>(), cb,
        &onContent<BroadcastBatchCallback, std::list<BroadcastMessage>, &ReadBroadcastList>,
        jsonExtension.c_str());
}

void Talk::RegRecallMsgCb(const RecallCallback& cb, const std::string& jsonExtension) {
    ImCall::Register<RegFn<RecallCb>>("nim_talk_reg_recall_msg_cb", holder<RecallCallback>(), cb,
                                      &onRecallEvent, jsonExtension.c_str());
}

void Talk::RegFilterCb(const FilterCallback& cb, const std::string& jsonExtension) {
    // The answer of the registered function decides each filter query, through onFilter.
    ImCall::Register<RegFn<FilterCb>>("nim_talk_reg_notification_filter_cb",
                                      holder<FilterCallback>(), cb, &onFilter,
                                      jsonExtension.c_str());
}

void Talk::ClearAllCb() {
    // Only the holders are emptied. The runtime is not told, so its registrations stay with
    // trampolines that now find cleared holders.
    holder<AckCallback>().Clear();
    holder<FilterCallback>().Clear();
    holder<ReceiveCallback>().Clear();
    holder<ReceiveBatchCallback>().Clear();
    holder<RecallCallback>().Clear();
    holder<BroadcastBatchCallback>().Clear();
    holder<BroadcastCallback>().Clear();
}

std::string Talk::MakeTextMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                  const std::string& clientMsgId, const std::string& content,
                                  const IMMessageOptions& settings, std::int64_t timetag) {
    Json::Value message = startMessage(receiverId, sessionType, clientMsgId);
    // Text and tip messages carry their content in "msg_body" and have no attachment.
    message["msg_body"] = content;
    message["msg_type"] = kText;
    return finishMessage(message, receiverId, settings, timetag);
}

std::string Talk::MakeTipMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                 const std::string& clientMsgId, const std::string& content,
                                 const IMMessageOptions& settings, std::int64_t timetag) {
    Json::Value message = startMessage(receiverId, sessionType, clientMsgId);
    message["msg_body"] = content;
    message["msg_type"] = kTip;
    return finishMessage(message, receiverId, settings, timetag);
}

std::string Talk::MakeImageMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                   const std::string& clientMsgId, const ImageAttach& image,
                                   const std::string& filePath, const IMMessageOptions& settings,
                                   std::int64_t timetag) {
    Json::Value attach(Json::objectValue);
    // Only width and height are set here; image then goes to makeFileCarrying as a FileAttach
    // along with this object.
    attach["w"] = image.width;
    attach["h"] = image.height;
    return makeFileCarrying(receiverId, sessionType, clientMsgId, kImage, image, attach, filePath,
                            settings, timetag);
}

std::string Talk::MakeAudioMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                   const std::string& clientMsgId, const AudioAttach& audio,
                                   const std::string& filePath, const IMMessageOptions& settings,
                                   std::int64_t timetag) {
    Json::Value attach(Json::objectValue);
    // Audio adds only its duration, under "dur".
    attach["dur"] = audio.duration;
    return makeFileCarrying(receiverId, sessionType, clientMsgId, kAudio, audio, attach, filePath,
                            settings, timetag);
}

std::string Talk::MakeVideoMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                   const std::string& clientMsgId, const VideoAttach& video,
                                   const std::string& filePath, const IMMessageOptions& settings,
                                   std::int64_t timetag) {
    Json::Value attach(Json::objectValue);
    // Video combines both: "w", "h" and "dur".
    attach["w"] = video.width;
    attach["h"] = video.height;
    attach["dur"] = video.duration;
    return makeFileCarrying(receiverId, sessionType, clientMsgId, kVideo, video, attach, filePath,
                            settings, timetag);
}

std::string Talk::MakeFileMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                  const std::string& clientMsgId, const FileAttach& file,
                                  const std::string& filePath, const IMMessageOptions& settings,
                                  std::int64_t timetag) {
    Json::Value attach(Json::objectValue);
    // The display name is always there, even when empty.
    attach["name"] = file.displayName;
    return makeFileCarrying(receiverId, sessionType, clientMsgId, kFile, file, attach, filePath,
                            settings, timetag);
}

std::string Talk::MakeLocationMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                      const std::string& clientMsgId,
                                      const LocationAttach& location,
                                      const IMMessageOptions& settings, std::int64_t timetag) {
    // A location has no file. Its attachment text is built here from title and coordinates, and no
    // "local_res_path" or "res_id" is written.
    Json::Value attach(Json::objectValue);
    attach["title"] = location.title;
    attach["lat"] = location.latitude;
    attach["lng"] = location.longitude;
    Json::Value message = startMessage(receiverId, sessionType, clientMsgId);
    message["msg_attach"] = WriteJsonCompact(attach);
    message["msg_type"] = kLocation;
    return finishMessage(message, receiverId, settings, timetag);
}

std::string Talk::MakeRobotMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                   const std::string& clientMsgId, const std::string& content,
                                   const RobotAttach& robot, const IMMessageOptions& settings,
                                   std::int64_t timetag) {
    Json::Value attach(Json::objectValue);
    // Robot messages carry both a body and an attachment; params goes under "param".
    attach["robotAccid"] = robot.robotAccid;
    attach["param"] = robot.params;
    Json::Value message = startMessage(receiverId, sessionType, clientMsgId);
    message["msg_body"] = content;
    message["msg_attach"] = WriteJsonCompact(attach);
    message["msg_type"] = kRobot;
    return finishMessage(message, receiverId, settings, timetag);
}

std::string Talk::MakeRetweetMsgJson(const std::string& srcMsgJson, const std::string& clientMsgId,
                                     NIMSessionType sessionType, const std::string& receiverId,
                                     const IMMessageOptions& settings, std::int64_t timetag) {
    Json::Value values(Json::objectValue);
    // The options are not merged into a message here. They are sent to the runtime as their own
    // JSON text, alongside the source message text.
    settings.ToJson(values);
    const std::string settingsText = WriteJsonCompact(values);
    // The runtime builds the forwarded message and allocates its text; takeRuntimeText copies it
    // and frees the buffer, giving an empty string for null.
    return takeRuntimeText(ImCall::Call<RetweetFn>(
        "nim_talk_create_retweet_msg", srcMsgJson.c_str(), clientMsgId.c_str(), int(sessionType),
        receiverId.c_str(), settingsText.c_str(), timetag));
}

void Talk::RecallMsg(const IMMessage& message, const std::string& notify, const RecallCallback& cb,
                     const std::string& jsonExtension) {
    Json::Value value;
    // The message is written back to JSON text because the runtime takes the recall target as
    // text.
    message.ToJson(value, false);
    const std::string text = WriteJsonCompact(value);
    // The result arrives once through onRecallResult, which passes the runtime's code on with the
    // parsed list.
    ImCall::CallAsync<RecallFn>("nim_talk_recall_msg", cb, &onRecallResult, text.c_str(),
                                notify.c_str(), jsonExtension.c_str());
}

std::string Talk::GetAttachmentPath(const IMMessage& message) {
    Json::Value value;
    // Serialized the same way as for a recall before the runtime is asked for the local path.
    message.ToJson(value, false);
    const std::string text = WriteJsonCompact(value);
    return takeRuntimeText(
        ImCall::Call<AttachPathFn>("nim_talk_get_attachment_path_from_msg", text.c_str()));
}

bool Talk::ReadMessage(const std::string& json, IMMessage& message) {
    return ReadMessageText(json, message);
}

bool Talk::ReadImageAttach(const IMMessage& message, ImageAttach& image) {
    Json::Value attach;
    // On false, image is left untouched.
    if (!attachmentOf(message, kImage, attach)) {
        return false;
    }
    // The shared file keys come first, then the image's own width and height.
    readFileKeys(attach, image);
    image.width = readU32(attach, "w");
    image.height = readU32(attach, "h");
    return true;
}

bool Talk::ReadAudioAttach(const IMMessage& message, AudioAttach& audio) {
    Json::Value attach;
    if (!attachmentOf(message, kAudio, attach)) {
        return false;
    }
    readFileKeys(attach, audio);
    audio.duration = readU32(attach, "dur");
    return true;
}

bool Talk::ReadVideoAttach(const IMMessage& message, VideoAttach& video) {
    Json::Value attach;
    if (!attachmentOf(message, kVideo, attach)) {
        return false;
    }
    readFileKeys(attach, video);
    video.duration = readU32(attach, "dur");
    video.width = readU32(attach, "w");
    video.height = readU32(attach, "h");
    return true;
}

bool Talk::ReadFileAttach(const IMMessage& message, FileAttach& file) {
    Json::Value attach;
    if (!attachmentOf(message, kFile, attach)) {
        return false;
    }
    // A file message has only the shared file keys.
    readFileKeys(attach, file);
    return true;
}

bool Talk::ReadLocationAttach(const IMMessage& message, LocationAttach& location) {
    Json::Value attach;
    if (!attachmentOf(message, kLocation, attach)) {
        return false;
    }
    location.title = AsText(Member(attach, "title"));
    // Coordinates are read as reals from the same "lat" and "lng" keys that MakeLocationMsgJson
    // writes.
    location.latitude = detail::AsReal(Member(attach, "lat"));
    location.longitude = detail::AsReal(Member(attach, "lng"));
    return true;
}

bool Talk::ReadRobotAttach(const IMMessage& message, RobotAttach& robot) {
    Json::Value attach;
    if (!attachmentOf(message, kRobot, attach)) {
        return false;
    }
    robot.robotAccid = AsText(Member(attach, "robotAccid"));
    // These keys are never written by the builder: "clientMsgId" and "msgOut" come from the
    // attachment of a received robot message.
    robot.relatedMsgId = AsText(Member(attach, "clientMsgId"));
    robot.outMsg = detail::AsBool(Member(attach, "msgOut"));
    // The reply is a nested object: its "flag" becomes replyFlag, and its "message" is kept as a
    // JSON value.
    const Json::Value& robotMsg = Member(attach, "robotMsg");
    robot.replyFlag = AsText(Member(robotMsg, "flag"));
    robot.robotMsg = Member(robotMsg, "message");
    return true;
}

}  // namespace nim
