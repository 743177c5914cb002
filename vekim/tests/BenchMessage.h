#pragma once

#include <json/json.h>

#include <string>

// What the stand-in runtime's receive callback is fired with in the chat
// benchmarks: message `n` of peer `from` to "me", a short text with one emoji
// code, its client message id made of `idPrefix`, the peer and `n`.
inline Json::Value benchMessage(const std::string& idPrefix, const std::string& from, int n) {
    Json::Value message;
    message["client_msg_id"] = idPrefix + "-" + from + "-" + std::to_string(n);
    message["from_id"] = from;
    message["from_nick"] = from;
    message["to_accid"] = "me";
    message["to_type"] = 0;
    message["talk_id"] = from;
    message["msg_type"] = 0;
    message["msg_body"] = "message number " + std::to_string(n) + " [可爱] with a few words";
    message["time"] = Json::Int64(1700000000000 + 1000LL * n);
    message["server_msg_id"] = Json::Int64(n);
    message["server_ext"] = R"({"uid":"u-)" + from + R"(","name":")" + from + R"("})";
    Json::Value envelope;
    envelope["rescode"] = 200;
    envelope["feature"] = 0;
    envelope["content"] = message;
    Json::Value reply;
    reply["json"] = envelope;
    return reply;
}
