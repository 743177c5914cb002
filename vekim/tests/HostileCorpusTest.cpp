// The hostile-input corpus: each row hands the program an input from outside,
// or a burst of them, while a watch on the GUI thread records how long the
// thread was held at most and how far the process's resident memory grew.
// Every input holds the thread at most 100 ms and grows memory at most by its
// row's bound.
//
// A row is an entry of the table at the end: an input of another kind (an
// avatar, a history answer, a store file) is added as a row with a feed of its
// own, which hands the input to the program and serves the event loop until
// the program has handled it.
#include <QListWidget>
#include <QScrollBar>
#include <QTextEdit>

#include <cstdio>
#include <functional>

#include "ChatFixture.h"
#include "ChatPage.h"
#include "GuiThreadWatch.h"
#include "ResourceCache.h"
#include "SessionForm.h"

namespace {

class HostileCorpus;

struct CorpusRow {
    const char* name;
    // The most the process's resident memory may grow while the row is
    // handled, in KiB.
    qint64 memoryKb;
    // Hands the input to the program and serves the event loop until the
    // program has handled it; false when it did not within its time.
    std::function<bool(HostileCorpus&)> feed;
};

void PrintTo(const CorpusRow& row, std::ostream* out) {
    *out << row.name;
}

class HostileCorpus : public ChatFixture, public ::testing::WithParamInterface<CorpusRow> {
public:
    // The peer of the row's chat says each of `texts`; done once the page
    // shows them all, laid out and painted.
    bool peerSays(const QStringList& texts) { return says(account.toStdString(), texts); }
    // The user says each of `texts` in the row's chat from another device.
    bool userSaysElsewhere(const QStringList& texts) { return says("me", texts); }

protected:
    static void SetUpTestSuite() {
        // What the program does before its first window: emoji typed as
        // characters are drawn by the colour font, put first, and cost what
        // they cost users.
        ResourceCache::GetInstance()->CacheEmoji();
    }

    void SetUp() override {
        ChatFixture::SetUp();
        // The manager keeps what each session received for the life of the
        // process: every row has a chat of its own.
        account = QStringLiteral("corpus-") + QString::fromLatin1(GetParam().name).toLower();
        open(account);
        settle();
        // An ordinary message first, as in a chat in use: what the first
        // bubble sets up once (fonts, styles, images) is not the input's cost.
        if (!peerSays({QString::fromUtf8("hello [可爱] \U0001F1E8\U0001F1F3 \U0001F600")})) {
            ADD_FAILURE() << "the first message was not shown";
        }
    }

    QString account;

private:
    bool says(const std::string& from, const QStringList& texts) {
        const int before = bubbles(account).size();
        for (const QString& text : texts) {
            const std::string id = "corpus-" + std::to_string(++sent);
            const std::string to = from == "me" ? account.toStdString() : "me";
            receive(
                incoming(id, from == "me" ? "me" : account.toStdString(), text.toStdString(), to));
        }
        const int expected = before + texts.size();
        const bool shown =
            serveUntil([&] { return bubbles(account).size() == expected && laidOut(); }, 30000);
        if (shown) {
            window()->repaint();
        }
        return shown;
    }

    // The page scrolled to its end, its last bubble in its row.
    bool laidOut() const {
        ChatPage* chat = page(account);
        auto* list = chat ? chat->findChild<QListWidget*>() : nullptr;
        QListWidgetItem* last = list ? list->item(list->count() - 1) : nullptr;
        QWidget* widget = last ? list->itemWidget(last) : nullptr;
        QScrollBar* bar = list ? list->verticalScrollBar() : nullptr;
        return widget && widget->isVisible() && widget->geometry() == list->visualItemRect(last) &&
               bar->value() == bar->maximum();
    }

    int sent = 0;
};

TEST_P(HostileCorpus, HoldsTheWindowBrieflyAndMemoryWithinItsBound) {
    const CorpusRow& row = GetParam();
    GuiThreadWatch watch;
    watch.start();
    const bool handled = row.feed(*this);
    watch.stop();
    std::printf("%-40s GUI thread held %4lld ms (wall %4lld ms), resident memory +%lld KiB\n",
                row.name, static_cast<long long>(watch.longestBlockMs()),
                static_cast<long long>(watch.longestWallMs()),
                static_cast<long long>(watch.peakGrowthKb()));
    EXPECT_TRUE(handled);
#ifndef CORVALA_SANITIZE_BUILD
    // The sanitizers slow this program's own code several times over; the
    // bound is the one for the program users run.
    EXPECT_LE(watch.longestBlockMs(), 100);
#endif
    EXPECT_LE(watch.peakGrowthKb(), row.memoryKb);
}

// Texts of the rows.

QString joinedMen(int count) {
    return QString::fromUtf8("\U0001F468\u200D").repeated(count);
}

QString regionalIndicators(int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        const uint letter = 0x1F1E6 + i % 26;
        text += QString::fromUcs4(&letter, 1);
    }
    return text;
}

// `letters` letters, each carrying `marks` combining marks.
QString marked(int letters, int marks) {
    return (QLatin1Char('a') + QString(marks, QChar(0x0301))).repeated(letters);
}

// `count` faces, each a different one, each followed by `after`.
QString faces(int count, const QString& after) {
    QString text;
    for (int i = 0; i < count; ++i) {
        const uint face = 0x1F600 + i % 80;
        text += QString::fromUcs4(&face, 1) + after;
    }
    return text;
}

QString families(int count) {
    return QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(count);
}

QString words(int length) {
    return QStringLiteral("word ").repeated(length / 5 + 1).left(length);
}

QStringList burst(const QString& text, int count) {
    return QStringList(QVector<QString>(count, text).toList());
}

bool peer(HostileCorpus& corpus, const QStringList& texts) {
    return corpus.peerSays(texts);
}

constexpr qint64 kMiB = 1024;

const CorpusRow kRows[] = {
    // One message whose cost is in its shaping.
    {"OneClusterOf1666JoinedMen", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {joinedMen(1666)}); }},
    {"RegionalIndicators2499", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {regionalIndicators(2499)}); }},
    {"CombiningMarksOnOneLetter4998", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {marked(1, 4998)}); }},
    {"FamiliesOf3Emoji1666", 16 * kMiB, [](HostileCorpus& c) { return peer(c, {families(1666)}); }},
    // Just under and just over each bound of a bubble.
    {"ClustersOf16CodePoints", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {marked(312, 15)}); }},
    {"ClustersOf17CodePoints", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {marked(294, 16)}); }},
    {"EmojiCodePoints64", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {regionalIndicators(64) + words(4800)}); }},
    {"EmojiCodePoints65", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {regionalIndicators(65) + words(4800)}); }},
    {"FacesOnLinesOfTheirOwn64", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {faces(64, QStringLiteral("\n"))}); }},
    {"FacesBetweenWords64", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {faces(64, QStringLiteral(" word "))}); }},
    {"Characters5000", 16 * kMiB, [](HostileCorpus& c) { return peer(c, {words(5000)}); }},
    {"Characters5001", 16 * kMiB, [](HostileCorpus& c) { return peer(c, {words(5001)}); }},
    {"ThreeThousandShortLines", 16 * kMiB,
     [](HostileCorpus& c) { return peer(c, {QStringLiteral("line\n").repeated(3000)}); }},
    {"AHundredThousandEmojiCodes", 64 * kMiB,
     [](HostileCorpus& c) { return peer(c, {QStringLiteral("[可爱]").repeated(100000)}); }},
    {"AMillionCharacters", 64 * kMiB, [](HostileCorpus& c) { return peer(c, {words(1000000)}); }},
    // Many small instead of one large.
    {"TwentyMessagesOf5000Characters", 32 * kMiB,
     [](HostileCorpus& c) { return peer(c, burst(words(5000), 20)); }},
    {"TwentyMessagesOfJoinedMen", 32 * kMiB,
     [](HostileCorpus& c) { return peer(c, burst(joinedMen(1666), 20)); }},
    {"FiftyMessagesOf16RegionalIndicators", 32 * kMiB,
     [](HostileCorpus& c) { return peer(c, burst(regionalIndicators(16), 50)); }},
    {"TwentyMessagesOf64Faces", 32 * kMiB,
     [](HostileCorpus& c) { return peer(c, burst(faces(64, QString()), 20)); }},
    {"HundredMessagesOfMarkedLetters", 32 * kMiB,
     [](HostileCorpus& c) { return peer(c, burst(marked(20, 40), 100)); }},
    {"TwentyOwnMessagesFromAnotherDevice", 32 * kMiB,
     [](HostileCorpus& c) { return c.userSaysElsewhere(burst(regionalIndicators(2499), 20)); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, HostileCorpus, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CorpusRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
