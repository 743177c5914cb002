// Work that grows with the number of messages does not hold the window: the
// receipts a click sends again, a history answer, a burst. Each case watches
// the GUI thread with a timer and checks that it never went longer than the
// bound without getting back to its event loop, and that nothing of what the
// work is for (receipts, their number and order, bubbles) was lost on the way.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include <msghub/IMNotify.h>

#include "ChatFixture.h"
#include "ChatPage.h"
#include "GuiBlockMeter.h"
#include "ImManager.h"
#include "MessageItem.h"
#include "PrivateStorage.h"
#include "SessionForm.h"

namespace {

// A generous bound for a test machine (tests in parallel), and more so for a
// sanitizer build, which runs several times slower; the benchmarks give the
// figures against one frame (16 ms).
#ifdef CORVALA_SANITIZE_BUILD
constexpr qint64 kLongestBlockMs = 400;
#else
constexpr qint64 kLongestBlockMs = 100;
#endif

class ChatFlowTest : public ChatFixture {
protected:
    // The pages' read states go to a store in memory-backed files where the
    // machine has them: what a busy disk makes a save wait is not what these
    // cases measure.
    void SetUp() override {
        ChatFixture::SetUp();
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
            storeDir =
                std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/corvala-flow-XXXXXX"));
        } else {
            storeDir = std::make_unique<QTemporaryDir>();
        }
        ASSERT_TRUE(storeDir->isValid());
        ASSERT_TRUE(PrivateStorage::GetInstance()->open(storeDir->filePath("private.db")));
    }
    void TearDown() override {
        ChatFixture::TearDown();
        // One per process: back on the user's store, as a process starts.
        PrivateStorage::GetInstance()->open(PrivateStorage::databasePath());
    }

    // The ids of the receipts sent so far that begin with `prefix`, in order.
    QStringList receiptsOf(const QString& prefix) const {
        return receiptIds().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }

    std::unique_ptr<QTemporaryDir> storeDir;

    int bubbleRows(const QString& account) const {
        QListWidget* list = page(account)->findChild<QListWidget*>();
        int n = 0;
        for (int i = 0; i < list->count(); ++i) {
            n += qobject_cast<MessageItem*>(list->itemWidget(list->item(i))) != nullptr;
        }
        return n;
    }
};

TEST_F(ChatFlowTest, ClicksSendEveryReceiptAgainInOrderOverTurns) {
    // Many messages from one peer and a few from another, none of them read,
    // while the window shows a third chat.
    open("flow-other");
    const int many = 12000;
    QStringList manyIds;
    for (int i = 0; i < many; ++i) {
        manyIds << QStringLiteral("flow-many-%1").arg(i);
        receive(incoming(manyIds.last().toStdString(), "flow-many", "x"));
    }
    const QStringList fewIds{"flow-few-b", "flow-few-a", "flow-few-c"};
    for (const QString& id : fewIds) {
        receive(incoming(id.toStdString(), "flow-few", "y"));
    }
    ASSERT_TRUE(serveUntil([&] { return ImManager::ins()->receivedIn("flow-many").size() == many; },
                           60000));
    // Both chats open, the third one current again.
    open("flow-many");
    open("flow-few");
    open("flow-other");
    settle();
    const int before = receiptsOf("flow-many-").size();

    // The user clicks the row of the first peer, then at once that of the
    // second: neither click waits for the receipts of the first.
    QListWidget* rows = sessionRows();
    GuiBlockMeter meter(2);
    QElapsedTimer click;
    click.start();
    window()->onSessionItemClicked(rows->item(1));
    window()->onSessionItemClicked(rows->item(2));
    const qint64 clicksMs = click.elapsed();
    ASSERT_TRUE(serveUntil([&] { return !ImManager::ins()->hasWaitingMessages(); }, 60000));
    EXPECT_LE(clicksMs, kLongestBlockMs);
    EXPECT_LE(meter.longestMs(), kLongestBlockMs);

    // Every receipt the clicks send again, once each, in arrival order.
    const QStringList sentMany = receiptsOf("flow-many-").mid(before);
    EXPECT_EQ(sentMany, manyIds);
    const QStringList all = receiptIds();
    const QStringList sentFew = receiptsOf("flow-few-");
    ASSERT_GE(sentFew.size(), fewIds.size());
    EXPECT_EQ(sentFew.mid(sentFew.size() - fewIds.size()), fewIds);
    // In the order the clicks asked for them, though neither click waited.
    EXPECT_GT(all.indexOf(fewIds.first(), all.lastIndexOf(manyIds.last())), 0);
}

TEST_F(ChatFlowTest, AHistoryAnswerIsTakenInOverTurnsWithEveryReceiptAndQuery) {
    open("fh1");
    settle();
    const int queriesBefore = ctl.count("nim_msglog_query_be_readed");
    // One answer of as many tiny messages as the window reads in one
    // notification, newest first as a history comes.
    const int count = 9000;
    QJsonArray content;
    for (int i = count - 1; i >= 0; --i) {
        content.append(QJsonObject{{"client_msg_id", QStringLiteral("fh-%1").arg(i)},
                                   {"from_id", "fh1"},
                                   {"talk_id", "fh1"},
                                   {"msg_type", 0},
                                   {"msg_body", "x"},
                                   {"time", 1700000000000.0 + i}});
    }
    const QString answer =
        QString::fromUtf8(QJsonDocument(QJsonObject{{"content", content}, {"count", count}})
                              .toJson(QJsonDocument::Compact));

    GuiBlockMeter meter(2);
    QElapsedTimer call;
    call.start();
    ImManager::ins()->onMsgHubNotify(IMNotify::SessionMsgs, answer, false);
    const qint64 callMs = call.elapsed();
    ASSERT_TRUE(serveUntil([&] { return !ImManager::ins()->hasWaitingMessages(); }, 60000));
    std::printf("a history of %d messages: %lld ms in the call, the window held %lld ms at most\n",
                count, static_cast<long long>(callMs), static_cast<long long>(meter.longestMs()));
    EXPECT_LE(callMs, kLongestBlockMs);
    EXPECT_LE(meter.longestMs(), kLongestBlockMs);

    EXPECT_EQ(receiptsOf("fh-").size(), count);
    EXPECT_EQ(ctl.count("nim_msglog_query_be_readed") - queriesBefore, count);
    EXPECT_EQ(bubbleRows("fh1"), ChatPage::kMostBubbles);
}

TEST_F(ChatFlowTest, AReceivedMessageIsKeptWithoutItsBodyAndALongOneIsReadAwayFromTheWindow) {
    open("flow-other2");
    Json::Value big = incoming("flow-big-1", "flow-big", std::string(600 * 1024, 'x'));
    big["msg_attach"] = std::string(100 * 1024, 'a');
    big["server_msg_id"] = Json::Int64(77);
    receive(big);
    // Read on a thread of its own; what comes after it waits for it.
    receive(incoming("flow-big-2", "flow-big", std::string(2 * 1024 * 1024, 'y')));
    // Longer than any notification the window reads: dropped, and nothing
    // after it is held up.
    receive(incoming("flow-big-3", "flow-big", std::string(33 * 1024 * 1024, 'z')));
    receive(incoming("flow-big-4", "flow-big", "small"));
    settle();

    const QStringList kept = ImManager::ins()->receivedIn("flow-big");
    ASSERT_EQ(kept.size(), 3);
    EXPECT_LT(kept[0].size(), 1024);
    const Json::Value receipt = parse(kept[0]);
    EXPECT_EQ(receipt["client_msg_id"].asString(), "flow-big-1");
    EXPECT_EQ(receipt["from_id"].asString(), "flow-big");
    EXPECT_EQ(receipt["talk_id"].asString(), "flow-big");
    EXPECT_EQ(receipt["to_accid"].asString(), "me");
    EXPECT_EQ(receipt["time"].asInt64(), big["time"].asInt64());
    EXPECT_EQ(receipt["server_msg_id"].asInt64(), 77);
    EXPECT_FALSE(receipt.isMember("msg_body"));
    EXPECT_FALSE(receipt.isMember("msg_attach"));
    EXPECT_LT(kept[1].size(), 1024);
    EXPECT_EQ(parse(kept[1])["client_msg_id"].asString(), "flow-big-2");
    EXPECT_EQ(parse(kept[2])["client_msg_id"].asString(), "flow-big-4");

    // What is kept is what the receipt carries.
    VEKIM::ins()->sendReadReceipts("flow-big", false);
    settle();
    const Json::Value calls = ctl.calls("nim_msglog_send_receipt_async");
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(QString::fromStdString(calls[calls.size() - 3][0].asString()), kept[0]);
}

TEST_F(ChatFlowTest, AnAttachmentIsReadOnlyUpToItsBound) {
    open("flow-attach");
    settle();
    // A custom text message whose attachment also holds a long array: just
    // under the attachment's bound it is read and shown; over it, or at 2 MB
    // (over the bound of a whole notification), it is not read at all.
    const auto custom = [](const std::string& id, int zeros) {
        Json::Value message = incoming(id, "flow-attach", "");
        message["msg_type"] = 100;
        std::string array;
        array.reserve(2 * zeros);
        for (int i = 0; i < zeros; ++i) {
            array += i ? ",0" : "0";
        }
        message["msg_attach"] =
            R"({"type":104,"data":{"msg":"text of )" + id + R"("},"x":[)" + array + "]}";
        return message;
    };
    receive(custom("flow-attach-small", 30000));
    receive(custom("flow-attach-over", 40000));
    settle();
    // Made, and handed to the runtime, away from the GUI thread: what the
    // test itself does is not counted.
    const Json::Value large = custom("flow-attach-large", 1000000);
    GuiBlockMeter meter(2);
    std::atomic<bool> fired{false};
    std::thread runtimeSide([&] {
        for (const Json::Value& message :
             {large, incoming("flow-attach-after", "flow-attach", "after")}) {
            Json::Value reply;
            reply["json"]["rescode"] = 200;
            reply["json"]["feature"] = 0;
            reply["json"]["content"] = message;
            ctl.fire("nim_talk_reg_receive_cb", reply);
        }
        fired = true;
    });
    ASSERT_TRUE(serveUntil([&] { return fired.load(); }, 30000));
    runtimeSide.join();
    settle();
    std::printf("an attachment of 2 MB held the window at most %lld ms\n",
                static_cast<long long>(meter.longestMs()));
    EXPECT_LE(meter.longestMs(), kLongestBlockMs);

    QStringList shown;
    for (const BubbleView& bubble : bubbles("flow-attach")) {
        shown << bubble.clientMsgId + ":" + bubble.text;
    }
    EXPECT_TRUE(shown.contains("flow-attach-small:text of flow-attach-small"));
    EXPECT_TRUE(shown.contains("flow-attach-after:after"));
    EXPECT_TRUE(shown.filter("flow-attach-over").isEmpty());
    EXPECT_TRUE(shown.filter("flow-attach-large").isEmpty());
}

}  // namespace
