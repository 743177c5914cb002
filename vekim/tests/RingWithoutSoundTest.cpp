#include <gtest/gtest.h>

#include "RingProbe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

namespace {

QStringList* sink = nullptr;

void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    *sink << message;
}

// This program runs from a folder that has no resource/main/new_message.wav.
TEST(RingWithoutTheFile, PlayingIsSilent) {
    ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() +
                                   "/resource/main/new_message.wav"));
    // A player exists (its server is unreachable, which Qt reports once, now).
    qputenv("PULSE_SERVER", "unix:/nonexistent/corvala-ring-test");
    RingProbe ring;
    ASSERT_NE(ring.player(), nullptr);

    QStringList messages;
    sink = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(&capture);
    ring.play();
    ring.play();
    QTest::qWait(100);
    qInstallMessageHandler(previous);
    qunsetenv("PULSE_SERVER");

    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(ring.player()->isPlaying());
    EXPECT_TRUE(ring.player()->source().isEmpty());
}

}  // namespace
