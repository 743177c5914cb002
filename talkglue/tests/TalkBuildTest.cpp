// The talk family's message builders and attachment readers; none of them
// calls the runtime.
#include <gtest/gtest.h>

#include "sdk/JsonText.h"
#include "sdk/Talk.h"

namespace {

using nim::Talk;

// Parses text into a JSON value and records a non-fatal failure that prints the text when it is
// not valid JSON, so a broken builder output shows up in the report while the test carries on with
// whatever value is returned.
Json::Value parsed(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(nim::ParseJsonValue(text, value)) << text;
    return value;
}

// Options with resendFlag set to 0, so the exact expected texts below can contain "resend_flag":0.
nim::IMMessageOptions resendZero() {
    nim::IMMessageOptions settings;
    settings.resendFlag = 0;
    return settings;
}

// The whole built text is compared, so key order and spacing matter: keys come out sorted with no
// whitespace. A time of 0 leaves "time" out and 1 writes it. The -3 case on the next lines leaves
// it out too, so only a positive time is written. Tip messages carry msg_type 10.
TEST(TalkBuild, TextMessageIsExactAndTimeOnlyWhenPositive) {
    EXPECT_EQ(Talk::MakeTextMsgJson("bob", 0, "{id}", "hi", resendZero(), 0),
              R"({"anti_spam_using_yidun":1,"client_msg_id":"{id}","msg_body":"hi","msg_type":0,)"
              R"("resend_flag":0,"talk_id":"bob","to_accid":"bob","to_type":0})");
    EXPECT_EQ(Talk::MakeTextMsgJson("bob", 0, "{id}", "hi", resendZero(), 1),
              R"({"anti_spam_using_yidun":1,"client_msg_id":"{id}","msg_body":"hi","msg_type":0,)"
              R"("resend_flag":0,"talk_id":"bob","time":1,"to_accid":"bob","to_type":0})");
    EXPECT_FALSE(parsed(Talk::MakeTextMsgJson("bob", 0, "i", "", {}, -3)).isMember("time"));
    EXPECT_EQ(parsed(Talk::MakeTipMsgJson("team", 1, "i", "tip", {}, 0))["msg_type"].asInt(), 10);
}

// One row of the builder table: the built text, the msg_type it must carry, the exact msg_attach
// text, and whether the message is one that carries a local file.
struct BuiltCase {
    const char* name;
    std::string json;
    int type;
    const char* attach;  // nullptr: no "msg_attach"
    bool fileCarrying;   // "local_res_path" and "res_id"
};

// Only the four builders that take a local path (image, audio, video, file) write local_res_path.
// They reuse the client id "c" as res_id. Location and robot write neither key.
TEST(TalkBuild, EveryBuilderWritesItsTypeAndAttachment) {
    nim::ImageAttach image;
    image.width = 640;
    image.height = 480;
    image.md5 = "m";
    image.url = "http://u";
    nim::AudioAttach audio;
    audio.duration = 3000;
    audio.size = 12;
    audio.fileExtension = "aac";
    nim::VideoAttach video;
    video.duration = 1;
    video.width = 2;
    video.height = 3;
    video.uploadTag = "tag";
    nim::FileAttach file;  // everything empty or 0
    nim::LocationAttach location;
    location.title = "here";
    location.latitude = 30.5;
    location.longitude = 120.25;
    nim::RobotAttach robot;
    robot.robotAccid = "bot";
    robot.params["q"] = "x";
    robot.outMsg = true;  // not written
    robot.relatedMsgId = "rel";

    // The order of the rows matters: cases[0] is the image and cases[5] the robot, and the checks
    // after the loop index them directly.
    const BuiltCase cases[] = {
        {"image", Talk::MakeImageMsgJson("bob", 0, "c", image, "/p/i.png", {}, 0), 1,
         R"({"h":480,"md5":"m","url":"http://u","w":640})", true},
        {"audio", Talk::MakeAudioMsgJson("bob", 0, "c", audio, "/p/a.aac", {}, 0), 2,
         R"({"dur":3000,"ext":"aac","size":12})", true},
        {"video", Talk::MakeVideoMsgJson("bob", 0, "c", video, "/p/v.mp4", {}, 0), 3,
         R"({"dur":1,"h":3,"upload_tag":"tag","w":2})", true},
        {"file without name or size", Talk::MakeFileMsgJson("bob", 0, "c", file, "/p/f", {}, 0), 6,
         R"({"name":""})", true},
        {"location", Talk::MakeLocationMsgJson("bob", 0, "c", location, {}, 0), 4,
         R"({"lat":30.5,"lng":120.25,"title":"here"})", false},
        {"robot", Talk::MakeRobotMsgJson("bob", 0, "c", "ask", robot, {}, 0), 11,
         R"({"param":{"q":"x"},"robotAccid":"bot"})", false},
    };
    // Every builder writes the same envelope. The receiver is written both as to_accid and as
    // talk_id, and anti_spam_using_yidun is 1 in each.
    for (const auto& c : cases) {
        const Json::Value message = parsed(c.json);
        EXPECT_EQ(message["msg_type"].asInt(), c.type) << c.name;
        EXPECT_EQ(message["msg_attach"].asString(), c.attach) << c.name;
        EXPECT_EQ(message["to_accid"].asString(), "bob") << c.name;
        EXPECT_EQ(message["talk_id"].asString(), "bob") << c.name;
        EXPECT_EQ(message["client_msg_id"].asString(), "c") << c.name;
        EXPECT_EQ(message["anti_spam_using_yidun"].asInt(), 1) << c.name;
        EXPECT_EQ(message.isMember("local_res_path"), c.fileCarrying) << c.name;
        if (c.fileCarrying) {
            EXPECT_EQ(message["res_id"].asString(), "c") << c.name;
        } else {
            EXPECT_FALSE(message.isMember("res_id")) << c.name;
        }
        // Builder output is compact, single-line text; a newline anywhere would break the
        // exact-text comparisons elsewhere.
        EXPECT_EQ(c.json.find('\n'), std::string::npos) << c.name;
    }
    EXPECT_EQ(parsed(cases[5].json)["msg_body"].asString(), "ask");
    EXPECT_EQ(parsed(cases[0].json)["local_res_path"].asString(), "/p/i.png");
}

// ToJsonText adds the set file keys into the object it is given, keeping keys already there such
// as "keep", and returns the compact text. A size of 5000000000 is above 32 bits and must come
// through as a 64-bit integer.
TEST(TalkBuild, FileKeysAreWrittenWhenSet) {
    nim::FileAttach file;
    file.displayName = "report.pdf";
    file.fileExtension = "pdf";
    file.md5 = "abc";
    file.size = 5000000000LL;
    file.url = "http://f";
    file.uploadTag = "t";
    Json::Value attach(Json::objectValue);
    attach["keep"] = true;
    EXPECT_EQ(file.ToJsonText(attach),
              R"({"ext":"pdf","keep":true,"md5":"abc","name":"report.pdf","size":5000000000,)"
              R"("upload_tag":"t","url":"http://f"})");
    EXPECT_EQ(attach["size"].asInt64(), 5000000000LL);  // the given object was extended
}

// Builds a message with only a type and an attachment text, the two fields the readers look at.
nim::IMMessage messageOf(int type, const std::string& attach) {
    nim::IMMessage message;
    message.type = type;
    message.attach = attach;
    return message;
}

// Each reader first checks msg_type against its own (image 1, audio 2, video 3, location 4, file
// 6, robot 11) and returns false on a mismatch. Image also returns false for attachment text that
// is a JSON array or not JSON at all.
TEST(TalkBuild, AttachmentReadersCheckTheTypeFirst) {
    const std::string attach = R"({"w":10,"h":20,"dur":30,"name":"n","size":4})";
    nim::ImageAttach image;
    image.displayName = "untouched";
    EXPECT_FALSE(Talk::ReadImageAttach(messageOf(0, attach), image));
    EXPECT_FALSE(Talk::ReadImageAttach(messageOf(1, "[1]"), image));
    EXPECT_FALSE(Talk::ReadImageAttach(messageOf(1, "not json"), image));
    // The failed image reads left the output untouched, including width, which the reader would
    // otherwise set.
    EXPECT_EQ(image.displayName, "untouched");
    EXPECT_EQ(image.width, 0);

    nim::AudioAttach audio;
    nim::VideoAttach video;
    nim::FileAttach file;
    nim::LocationAttach location;
    nim::RobotAttach robot;
    EXPECT_FALSE(Talk::ReadAudioAttach(messageOf(1, attach), audio));
    EXPECT_FALSE(Talk::ReadVideoAttach(messageOf(2, attach), video));
    EXPECT_FALSE(Talk::ReadFileAttach(messageOf(3, attach), file));
    EXPECT_FALSE(Talk::ReadLocationAttach(messageOf(6, attach), location));
    EXPECT_FALSE(Talk::ReadRobotAttach(messageOf(0, attach), robot));
}

// The readers use the short keys the builders write: w, h, dur, name, ext, md5, url, size, lat and
// lng. The image reader also takes the file keys but not upload_tag.
TEST(TalkBuild, AttachmentReadersReadTheirKeys) {
    nim::ImageAttach image;
    ASSERT_TRUE(Talk::ReadImageAttach(
        messageOf(1, R"({"w":10,"h":20,"name":"i.png","ext":"png","md5":"m","url":"u",)"
                     R"("size":5000000000,"upload_tag":"t"})"),
        image));
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 20);
    EXPECT_EQ(image.displayName, "i.png");
    EXPECT_EQ(image.fileExtension, "png");
    EXPECT_EQ(image.md5, "m");
    EXPECT_EQ(image.url, "u");
    EXPECT_EQ(image.size, 5000000000LL);
    EXPECT_EQ(image.uploadTag, "");  // not read

    nim::AudioAttach audio;
    ASSERT_TRUE(Talk::ReadAudioAttach(messageOf(2, R"({"dur":3})"), audio));
    EXPECT_EQ(audio.duration, 3);
    nim::VideoAttach video;
    ASSERT_TRUE(Talk::ReadVideoAttach(messageOf(3, R"({"dur":4,"w":5,"h":6})"), video));
    EXPECT_EQ(video.duration + video.width + video.height, 15);
    nim::FileAttach file;
    ASSERT_TRUE(Talk::ReadFileAttach(messageOf(6, R"({"name":"f"})"), file));
    EXPECT_EQ(file.displayName, "f");
    nim::LocationAttach location;
    ASSERT_TRUE(
        Talk::ReadLocationAttach(messageOf(4, R"({"title":"t","lat":1.5,"lng":-2})"), location));
    EXPECT_EQ(location.title, "t");
    EXPECT_DOUBLE_EQ(location.latitude, 1.5);
    EXPECT_DOUBLE_EQ(location.longitude, -2.0);

    nim::RobotAttach robot;
    // The robot reader maps clientMsgId to relatedMsgId, msgOut to outMsg and robotMsg.flag to
    // replyFlag. It keeps robotMsg.message as a JSON value, as the compact write-back shows.
    ASSERT_TRUE(Talk::ReadRobotAttach(
        messageOf(11, R"({"robotAccid":"bot","clientMsgId":"c","msgOut":true,)"
                      R"("robotMsg":{"flag":"bot","message":{"a":[1]}}})"),
        robot));
    EXPECT_EQ(robot.robotAccid, "bot");
    EXPECT_EQ(robot.relatedMsgId, "c");
    EXPECT_TRUE(robot.outMsg);
    EXPECT_EQ(robot.replyFlag, "bot");
    EXPECT_EQ(nim::WriteJsonCompact(robot.robotMsg), R"({"a":[1]})");
}

// ReadMessage takes msg_body from the top level and ignores a nested "content" object, unlike the
// receive path. It returns false for text that is not a JSON object.
TEST(TalkBuild, ReadMessageIsThePlainForm) {
    nim::IMMessage message;
    ASSERT_TRUE(Talk::ReadMessage(R"({"content":{"msg_body":"x"},"msg_body":"y"})", message));
    EXPECT_EQ(message.content, "y");
    EXPECT_FALSE(Talk::ReadMessage("[]", message));
}

}  // namespace
