// Saves and removes made in one transaction of the key-value store reach the
// file together or not at all, as another connection to the file sees them.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include "KeyValueStore.h"

namespace {

class KeyValueTransaction : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("user.db");
        connection = QUuid::createUuid().toString();
        ASSERT_TRUE(store.open(path, connection));
        ASSERT_TRUE(store.save("T", "a", QStringLiteral("old")));
    }
    void TearDown() override {
        store.close();
        QSqlDatabase::removeDatabase(connection);
    }

    // The value of `key` as a second connection reads it; "" when absent.
    QString seen(const QString& key) {
        const QString name = QUuid::createUuid().toString();
        QString value;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", name);
            other.setDatabaseName(path);
            EXPECT_TRUE(other.open());
            QSqlQuery query(other);
            query.prepare("SELECT value FROM \"T\" WHERE key=?");
            query.addBindValue(key);
            if (query.exec() && query.next()) {
                value = query.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return value;
    }

    QTemporaryDir dir;
    QString path;
    QString connection;
    KeyValueStore store;
};

TEST_F(KeyValueTransaction, ARemoveAndASaveReachTheFileTogetherAtCommit) {
    ASSERT_TRUE(store.transaction());
    // One at a time: a second one cannot begin inside the first.
    EXPECT_FALSE(store.transaction());
    ASSERT_TRUE(store.remove("T", "a"));
    ASSERT_TRUE(store.save("T", "a", QStringLiteral("new")));
    ASSERT_TRUE(store.save("T", "b", QStringLiteral("1")));
    // Nothing of it is in the file yet.
    EXPECT_EQ(seen("a"), "old");
    EXPECT_EQ(seen("b"), "");
    ASSERT_TRUE(store.commit());
    EXPECT_EQ(seen("a"), "new");
    EXPECT_EQ(seen("b"), "1");
}

TEST_F(KeyValueTransaction, ARollbackLeavesTheFileAsItWas) {
    ASSERT_TRUE(store.transaction());
    ASSERT_TRUE(store.remove("T", "a"));
    ASSERT_TRUE(store.save("T", "b", QStringLiteral("1")));
    ASSERT_TRUE(store.rollback());
    EXPECT_EQ(seen("a"), "old");
    EXPECT_EQ(seen("b"), "");
    QString value;
    EXPECT_TRUE(store.load("T", "a", value));
    EXPECT_EQ(value, "old");
    // And the store goes on as before.
    EXPECT_TRUE(store.save("T", "b", QStringLiteral("2")));
    EXPECT_EQ(seen("b"), "2");
}

TEST(KeyValueTransactionClosed, NoTransactionBeforeTheStoreIsOpened) {
    KeyValueStore store;
    EXPECT_FALSE(store.transaction());
    EXPECT_FALSE(store.commit());
    EXPECT_FALSE(store.rollback());
}

}  // namespace
