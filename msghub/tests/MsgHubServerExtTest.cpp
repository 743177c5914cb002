// The hub of this process in the server role at its first sends: the sender's
// part of the extension is read once for the hub's life, at its first send,
// so the case that looks at it is the first to send in its process.
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

#include "LoginCache.h"
#include "MsgHubServerRole.h"

namespace {

// The sender's data and the receiver's id, name and avatar travel in the
// message's server extension.
TEST_F(MsgHubServerRole, TheExtensionCarriesBothUsers) {
    hub->sendTextMsg("acc-b", "u-200", "Bob", "https://img.example/200.png", "one", false);
    hub->sendSticker("acc-c", "u-300", "Cleo 克", "https://img.example/300.png", "ajmd", "ajmd010",
                     false);
    // The sender's part is read once for the hub's life, at its first send.
    UserInfo other = sender();
    other.name = "Someone Else";
    LoginCache::ins()->setUserInfo(other, true);
    hub->sendTextMsg("acc-d", "u-400", "Dan", "", "three", false);
    LoginCache::ins()->setUserInfo(sender(), true);
    settle();

    const Json::Value sent = ctl.calls("nim_talk_send_msg");
    ASSERT_EQ(sent.size(), 3u);
    struct Peer {
        const char* toUid;
        const char* nameTo;
        const char* avatarTo;
    };
    const Peer peers[] = {{"u-200", "Bob", "https://img.example/200.png"},
                          {"u-300", "Cleo 克", "https://img.example/300.png"},
                          {"u-400", "Dan", ""}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        const Json::Value message = parse(QString::fromStdString(sent[i][0].asString()));
        ASSERT_TRUE(message["server_ext"].isString());
        const QJsonObject ext =
            QJsonDocument::fromJson(QByteArray::fromStdString(message["server_ext"].asString()))
                .object();
        QJsonObject expected{
            {"token", "tok-9f2"},
            {"uid", "u-100"},
            {"userId", "100"},
            {"avatar", "https://img.example/100.png"},
            {"name", "Ann 安"},
            {"gender", 2},
            {"hideReadState", "0"},
            {"diamond_vip_level_v2", "3"},
            {"toUid", peers[i].toUid},
            {"nameTo", peers[i].nameTo},
            {"avatarTo", peers[i].avatarTo},
        };
        EXPECT_EQ(ext, expected);
        EXPECT_TRUE(ext.value("gender").isDouble());
        EXPECT_TRUE(ext.value("hideReadState").isString());
    }
}

}  // namespace
