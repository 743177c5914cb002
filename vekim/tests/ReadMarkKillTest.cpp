// A process killed while it saves read marks keeps every mark it had saved:
// the stored mark is the old or the new one, never none. A child process saves
// marks through the page's presenter on a store file of the test's own and
// says each saved one on its output; the test kills it at seeded random
// moments and reads the file after each kill.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVariant>

#include <cstdio>
#include <random>

#include "MessageItemPresenter.h"
#include "PrivateStorage.h"

namespace {

const char kChildVariable[] = "CORVALA_READ_MARK_CHILD";
const char kSaltVariable[] = "CORVALA_READ_MARK_SALT";
const QString kSession = QStringLiteral("kill-peer");
constexpr int kMarks = 16;

// The marks stored in the file: message id -> value.
QMap<QString, QString> storedMarks(const QString& path) {
    QMap<QString, QString> marks;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        if (query.exec("SELECT key, value FROM \"Session" + kSession + "\"")) {
            while (query.next()) {
                marks.insert(query.value(0).toString(), query.value(1).toString());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return marks;
}

}  // namespace

// The child's part: saves marks until it is killed, each saved one said as
// "MARK <id> <value>" once the save has returned.
TEST(ReadMarkKill, ChildSavesMarksUntilKilled) {
    const QString path = qEnvironmentVariable(kChildVariable);
    if (path.isEmpty()) {
        GTEST_SKIP() << "run by ReadMarkKill.NoSavedMarkIsLostWhereverTheProcessIsKilled";
    }
    ASSERT_TRUE(PrivateStorage::GetInstance()->open(path));
    MessageItemPresenter presenter(nullptr);
    const int salt = qEnvironmentVariableIntValue(kSaltVariable);
    for (int round = 0;; ++round) {
        for (int i = 0; i < kMarks; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            const bool read = (round + i + salt) % 2 == 1;
            if (presenter.saveReadState(kSession, id, read)) {
                std::printf("MARK %s %d\n", qPrintable(id), read ? 1 : 0);
                std::fflush(stdout);
            }
        }
    }
}

TEST(ReadMarkKill, NoSavedMarkIsLostWhereverTheProcessIsKilled) {
    quint32 seed = std::random_device()();
    if (qEnvironmentVariableIsSet("CORVALA_SEED")) {
        seed = qEnvironmentVariable("CORVALA_SEED").toUInt();
    }
    std::printf("ReadMarkKill: seed %u (replay with CORVALA_SEED=%u)\n", seed, seed);
    std::mt19937 random(seed);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("marks.db");
    // The last value saved of each mark, over every run so far.
    QMap<QString, QString> saved;
    QElapsedTimer clock;
    clock.start();
    int kills = 0;
    for (; kills < 60 && !clock.hasExpired(25000); ++kills) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVariable, path);
        env.insert(kSaltVariable, QString::number(kills));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ReadMarkKill.ChildSavesMarksUntilKilled"});
        ASSERT_TRUE(child.waitForStarted());
        // Killed a random time after its first save: in the middle of one,
        // between two, or anywhere within a transaction.
        ASSERT_TRUE(QTest::qWaitFor([&] { return child.canReadLine(); }, 10000))
            << "seed " << seed << ": the child saved nothing";
        QTest::qWait(std::uniform_int_distribution<int>(0, 40)(random));
        child.kill();
        ASSERT_TRUE(child.waitForFinished());
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() == 3 && words[0] == "MARK") {
                saved.insert(QString::fromUtf8(words[1]), QString::fromUtf8(words[2]));
            }
        }
        const QMap<QString, QString> stored = storedMarks(path);
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            // The save after the last one said may have been committed.
            ASSERT_TRUE(stored.contains(it.key()))
                << "seed " << seed << ", kill " << kills << ": mark " << qPrintable(it.key())
                << " was saved and is gone";
        }
    }
    EXPECT_GE(kills, 50) << "seed " << seed;
    EXPECT_FALSE(saved.isEmpty()) << "seed " << seed;
}
