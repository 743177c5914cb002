#pragma once

#include <string>

// The chat-room records' JSON texts, typed out key by key, every member with a
// value other than its default. The records and the facade must read and write
// exactly these; a key spelt differently on both sides shows here, where it
// would agree with itself if compared with the records' own writers.
namespace golden {

// A room description, as the runtime sends it and as it is written back.
inline const std::string kRoomInfo =
    R"({"announcement":"Welcome","broadcast_url":"rtmp://live/7","creator_id":"owner",)"
    R"("ext":"{\"theme\":2}","id":3000000001,"mute_all":1,"name":"Room 7","online_count":12,)"
    R"("queuelevel":2,"valid_flag":1})";

// A member, as the runtime sends it and as it is written back: flags as the
// integers 0 and 1, a remaining mute time that has run out below zero.
inline const std::string kMember =
    R"({"account_id":"bob","avatar":"https://img.example/bob.png","enter_timetag":1577836800123,)"
    R"("ext":"{\"vip\":1}","guest_flag":0,"is_blacklist":1,"is_muted":1,"level":3,"nick":"Bob",)"
    R"("online_state":1,"room_id":3000000001,"temp_mute":1,"temp_mute_rest_duration":-30,)"
    R"("type":2,"update_timetag":1577836800456,"valid":1})";

// A member the runtime names by account only, and how it is written: what is
// absent keeps the record's defaults.
inline const std::string kBareMember = R"({"account_id":"cy"})";
inline const std::string kBareMemberWritten =
    R"({"account_id":"cy","avatar":"","enter_timetag":0,"ext":"","guest_flag":1,"is_blacklist":0,)"
    R"("is_muted":0,"level":0,"nick":"","online_state":0,"room_id":0,"temp_mute":0,)"
    R"("temp_mute_rest_duration":0,"type":-2,"update_timetag":0,"valid":0})";

// A room message as the runtime sends it, with the option keys beside the
// message keys, including three that are never read back.
inline const std::string kMessageIn =
    R"({"anti_spam_business_id":"biz","anti_spam_content":"spam?","anti_spam_enable":1,)"
    R"("anti_spam_using_yidun":0,"body":"hello","client_msg_id":"{c-1}","ext":"{\"k\":1}",)"
    R"("from_avator":"https://img.example/bob.png","from_client_type":2,"from_ext":"fx",)"
    R"("from_id":"bob","from_nick":"Bob","high_priority_flag":1,"history_save":0,)"
    R"("local_res_path":"/res/a.png","msg_attach":"{\"type\":3}","msg_type":100,"res_id":"r-9",)"
    R"("resend_flag":1,"room_id":3000000001,"time":1577836800123})";

// That message written back: the keys not read keep their defaults, the
// priority is never written and the business id only when set.
inline const std::string kMessage =
    R"({"anti_spam_content":"spam?","anti_spam_enable":1,"anti_spam_using_yidun":1,)"
    R"("body":"hello","client_msg_id":"{c-1}","ext":"{\"k\":1}",)"
    R"("from_avator":"https://img.example/bob.png","from_client_type":2,"from_ext":"fx",)"
    R"("from_id":"bob","from_nick":"Bob","history_save":1,"local_res_path":"/res/a.png",)"
    R"("msg_attach":"{\"type\":3}","msg_type":100,"res_id":"r-9","resend_flag":1,)"
    R"("room_id":3000000001,"time":1577836800123})";

// A member muted for ten minutes (315), as the runtime sends it and as written.
inline const std::string kMuteNotificationIn =
    R"({"data":{"ext":"why","muteDuration":600,"opeNick":"Admin","operator":"admin",)"
    R"("tarNick":["Bob","Cy"],"target":["bob","cy"]},"id":315})";
inline const std::string kMuteNotification =
    R"({"ext":"why","id":315,"muteDuration":600,"muted":false,"opeNick":"Admin",)"
    R"("operator":"admin","queueChange":"","tarNick":["Bob","Cy"],"target":["bob","cy"],)"
    R"("tempMuted":false})";

// The room muted (301): its duration comes from "muteTtl", the flags are booleans.
inline const std::string kRoomMutedIn =
    R"({"data":{"muteTtl":3600,"muted":1,"tempMuted":1},"id":301})";
inline const std::string kRoomMuted =
    R"({"ext":"","id":301,"muteDuration":3600,"muted":true,"opeNick":"","operator":"",)"
    R"("queueChange":"","tempMuted":true})";

// A text as the value of a JSON string member: quotes and backslashes escaped.
inline std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace golden
