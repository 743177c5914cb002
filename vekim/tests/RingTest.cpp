#include <gtest/gtest.h>

#include "RingProbe.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString soundPath() {
    return QCoreApplication::applicationDirPath() + "/resource/main/new_message.wav";
}

TEST(NewMessageSound, IsAShortPcmWaveBesideTheProgram) {
    QFile file(soundPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << soundPath().toStdString();
    const QByteArray wav = file.readAll();
    ASSERT_GT(wav.size(), 44);
    QDataStream in(wav);
    in.setByteOrder(QDataStream::LittleEndian);
    char tag[4];
    quint32 riffSize, fmtSize, sampleRate, byteRate, dataSize;
    quint16 format, channels, blockAlign, bits;
    in.readRawData(tag, 4);
    EXPECT_EQ(QByteArray(tag, 4), "RIFF");
    in >> riffSize;
    EXPECT_EQ(riffSize, quint32(wav.size() - 8));
    in.readRawData(tag, 4);
    EXPECT_EQ(QByteArray(tag, 4), "WAVE");
    in.readRawData(tag, 4);
    EXPECT_EQ(QByteArray(tag, 4), "fmt ");
    in >> fmtSize >> format >> channels >> sampleRate >> byteRate >> blockAlign >> bits;
    EXPECT_EQ(fmtSize, 16u);
    EXPECT_EQ(format, 1);  // PCM
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(blockAlign, channels * 2);
    EXPECT_EQ(byteRate, sampleRate * blockAlign);
    in.readRawData(tag, 4);
    EXPECT_EQ(QByteArray(tag, 4), "data");
    in >> dataSize;
    EXPECT_EQ(dataSize, quint32(wav.size() - 44));
    const double seconds = double(dataSize) / byteRate;
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 0.5);

    // Not silent, and never at full scale.
    int peak = 0;
    for (quint32 i = 0; i < dataSize / 2; ++i) {
        qint16 sample;
        in >> sample;
        peak = std::max(peak, std::abs(int(sample)));
    }
    EXPECT_GT(peak, 3000);
    EXPECT_LT(peak, 32000);
}

// The player is made only when a sound server is there. Pointing the player at
// a server that does not exist gives one in any environment; Qt then plays
// into nothing, but start and stop still show.
class RingPlaying : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("PULSE_SERVER", "unix:/nonexistent/corvala-ring-test");
        ring = std::make_unique<RingProbe>();
        ASSERT_NE(ring->player(), nullptr);
    }
    void TearDown() override {
        ring.reset();
        qunsetenv("PULSE_SERVER");
    }
    std::unique_ptr<RingProbe> ring;
};

TEST_F(RingPlaying, PlaysTheFileUnderTheApplicationDirectory) {
    ring->play();
    EXPECT_EQ(ring->player()->source(), QUrl::fromLocalFile(soundPath()));
    EXPECT_TRUE(ring->player()->isPlaying());
}

TEST_F(RingPlaying, ASecondPlayRestartsTheSound) {
    QSoundEffect* player = ring->player();
    QList<bool> changes;
    QObject watcher;  // ends the connection before `changes` goes
    QObject::connect(player, &QSoundEffect::playingChanged, &watcher,
                     [&] { changes << player->isPlaying(); });
    ring->play();
    QTest::qWait(20);
    ASSERT_TRUE(player->isPlaying());
    changes.clear();
    ring->play();
    // Stopped, then started again, rather than left running or ignored.
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    EXPECT_TRUE(player->isPlaying());
}

// Without any sound server there is no player, and nothing is printed: not on
// construction, not on playing.
TEST(RingWithoutSoundServer, StaysSilent) {
    if (QFileInfo::exists("/run/pulse/native") || QFileInfo::exists("/var/run/pulse/native")) {
        GTEST_SKIP() << "a system-wide sound server is running";
    }
    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedServer = qgetenv("PULSE_SERVER");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qunsetenv("PULSE_SERVER");

    QStringList messages;
    static QStringList* sink;
    sink = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { *sink << message; });
    {
        RingProbe ring;
        EXPECT_EQ(ring.player(), nullptr);
        ring.play();
        ring.play();
        QTest::qWait(50);
    }
    qInstallMessageHandler(previous);

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (!savedServer.isEmpty()) {
        qputenv("PULSE_SERVER", savedServer);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

}  // namespace
