#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "sdk/AudioAttach.h"
#include "sdk/BroadcastMessage.h"
#include "sdk/FileAttach.h"
#include "sdk/IMMessage.h"
#include "sdk/IMMessageOptions.h"
#include "sdk/ImageAttach.h"
#include "sdk/LocationAttach.h"
#include "sdk/RecallMsgNotify.h"
#include "sdk/RobotAttach.h"
#include "sdk/SendMessageArc.h"
#include "sdk/VideoAttach.h"

namespace nim {

// The talk family of the IM runtime ("nim_talk_*"): sending messages and the
// runtime's message events, the message builders, recall, retweet and the
// attachments. Callbacks run on the runtime's own threads.
class Talk {
public:
    using ProgressCallback = std::function<void(std::int64_t, std::int64_t)>;
    using AckCallback = std::function<void(const SendMessageArc&)>;
    using ReceiveCallback = std::function<void(const IMMessage&)>;
    using ReceiveBatchCallback = std::function<void(const std::list<IMMessage>&)>;
    using BroadcastCallback = std::function<void(const BroadcastMessage&)>;
    using BroadcastBatchCallback = std::function<void(const std::list<BroadcastMessage>&)>;
    using RecallCallback = std::function<void(NIMResCode, const std::list<RecallMsgNotify>&)>;
    using FilterCallback = std::function<bool(const IMMessage&)>;

    Talk() = delete;

    // Sends a message JSON text. The result comes only through the
    // acknowledgement registration. `progress` may be null; otherwise the caller
    // keeps it alive until the send is over. The extension is not passed on.
    static void SendMsg(const std::string& json, const std::string& jsonExtension,
                        const ProgressCallback* progress);
    // Stops sending a message; false for an empty id, with no call.
    static bool CancelSend(const std::string& clientMsgId, int type,
                           const std::string& jsonExtension);

    static void RegAckCb(const AckCallback& cb, const std::string& jsonExtension);
    static void RegReceiveCb(const ReceiveCallback& cb, const std::string& jsonExtension);
    static void RegReceiveMsgsCb(const ReceiveBatchCallback& cb, const std::string& jsonExtension);
    static void RegBroadcastCb(const BroadcastCallback& cb, const std::string& jsonExtension);
    static void RegBroadcastBatchCb(const BroadcastBatchCallback& cb,
                                    const std::string& jsonExtension);
    static void RegRecallMsgCb(const RecallCallback& cb, const std::string& jsonExtension);
    static void RegFilterCb(const FilterCallback& cb, const std::string& jsonExtension);
    // Empties every registration holder; the runtime is not told.
    static void ClearAllCb();

    // Builders of message JSON texts; they do not call the runtime. A time tag
    // of 0 or less writes no "time".
    static std::string MakeTextMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                       const std::string& clientMsgId, const std::string& content,
                                       const IMMessageOptions& settings, std::int64_t timetag);
    static std::string MakeTipMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                      const std::string& clientMsgId, const std::string& content,
                                      const IMMessageOptions& settings, std::int64_t timetag);
    static std::string MakeImageMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                        const std::string& clientMsgId, const ImageAttach& image,
                                        const std::string& filePath,
                                        const IMMessageOptions& settings, std::int64_t timetag);
    static std::string MakeAudioMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                        const std::string& clientMsgId, const AudioAttach& audio,
                                        const std::string& filePath,
                                        const IMMessageOptions& settings, std::int64_t timetag);
    static std::string MakeVideoMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                        const std::string& clientMsgId, const VideoAttach& video,
                                        const std::string& filePath,
                                        const IMMessageOptions& settings, std::int64_t timetag);
    static std::string MakeFileMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                       const std::string& clientMsgId, const FileAttach& file,
                                       const std::string& filePath,
                                       const IMMessageOptions& settings, std::int64_t timetag);
    static std::string MakeLocationMsgJson(const std::string& receiverId,
                                           NIMSessionType sessionType,
                                           const std::string& clientMsgId,
                                           const LocationAttach& location,
                                           const IMMessageOptions& settings, std::int64_t timetag);
    static std::string MakeRobotMsgJson(const std::string& receiverId, NIMSessionType sessionType,
                                        const std::string& clientMsgId, const std::string& content,
                                        const RobotAttach& robot, const IMMessageOptions& settings,
                                        std::int64_t timetag);

    // A copy of a message for another receiver, made by the runtime; "" when
    // the runtime has no such function.
    static std::string MakeRetweetMsgJson(const std::string& srcMsgJson,
                                          const std::string& clientMsgId,
                                          NIMSessionType sessionType, const std::string& receiverId,
                                          const IMMessageOptions& settings, std::int64_t timetag);
    static void RecallMsg(const IMMessage& message, const std::string& notify,
                          const RecallCallback& cb, const std::string& jsonExtension);
    // Where the runtime keeps the message's attachment; "" when unknown.
    static std::string GetAttachmentPath(const IMMessage& message);

    static bool ReadMessage(const std::string& json, IMMessage& message);
    // Attachment readers: false, with the record untouched, for a message of
    // another type or an attachment that is no JSON object.
    static bool ReadImageAttach(const IMMessage& message, ImageAttach& image);
    static bool ReadAudioAttach(const IMMessage& message, AudioAttach& audio);
    static bool ReadVideoAttach(const IMMessage& message, VideoAttach& video);
    static bool ReadFileAttach(const IMMessage& message, FileAttach& file);
    static bool ReadLocationAttach(const IMMessage& message, LocationAttach& location);
    static bool ReadRobotAttach(const IMMessage& message, RobotAttach& robot);
};

}  // namespace nim
