#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "AppkitMgr.h"
#include "HttpSet.h"
#include "KeyValueStore.h"
#include "LoginCache.h"
#include "PrivateStorage.h"
#include "ResourceCache.h"

namespace {

TEST(Services, SingletonsAreProcessWide) {
    EXPECT_EQ(LoginCache::ins(), LoginCache::ins());
    EXPECT_EQ(AppkitMgr::GetInstance(), AppkitMgr::GetInstance());
    EXPECT_EQ(ResourceCache::GetInstance(), ResourceCache::GetInstance());
    EXPECT_EQ(PrivateStorage::GetInstance(), PrivateStorage::GetInstance());
}

TEST(Services, LoginCacheHandsBackTheStoredUser) {
    EXPECT_TRUE(LoginCache::ins()->userInfo(true).token.isEmpty());
    EXPECT_EQ(LoginCache::ins()->userInfo(true).gender, 0);

    UserInfo user;
    user.token = "tok";
    user.uid = "1001";
    user.userId = "u-1001";
    user.avatar = "http://a/1.png";
    user.name = "Zoë";
    user.diamond_vip_level_v2 = "3";
    user.gender = 2;
    LoginCache::ins()->setUserInfo(user);
    for (bool local : {true, false}) {
        const UserInfo got = LoginCache::ins()->userInfo(local);
        EXPECT_EQ(got.token, "tok");
        EXPECT_EQ(got.uid, "1001");
        EXPECT_EQ(got.userId, "u-1001");
        EXPECT_EQ(got.avatar, "http://a/1.png");
        EXPECT_EQ(got.name, QString::fromUtf8("Zoë"));
        EXPECT_EQ(got.diamond_vip_level_v2, "3");
        EXPECT_EQ(got.gender, 2);
    }

    // Each side may have a user of its own.
    UserInfo paired = user;
    paired.uid = "2002";
    paired.name = "Paired";
    LoginCache::ins()->setUserInfo(paired, false);
    EXPECT_EQ(LoginCache::ins()->userInfo(true).uid, "1001");
    EXPECT_EQ(LoginCache::ins()->userInfo(false).uid, "2002");
    EXPECT_EQ(LoginCache::ins()->userInfo(false).name, "Paired");
    UserInfo local = user;
    local.uid = "3003";
    LoginCache::ins()->setUserInfo(local, true);
    EXPECT_EQ(LoginCache::ins()->userInfo(true).uid, "3003");
    EXPECT_EQ(LoginCache::ins()->userInfo(false).uid, "2002");
}

TEST(Services, HttpEnvironmentKeepsTheLastValue) {
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), QString());
    MIRO::HttpSet(MIRO::Environment, "2");
    MIRO::HttpSet(MIRO::HttpSetting(0), "1");
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), "1");
}

TEST(Services, StartUpRequestsAreRecorded) {
    EXPECT_FALSE(AppkitMgr::GetInstance()->isRequested());
    AppkitMgr::GetInstance()->RequestAppKit();
    EXPECT_TRUE(AppkitMgr::GetInstance()->isRequested());
    ResourceCache::GetInstance()->CacheEmoji();
    EXPECT_TRUE(ResourceCache::GetInstance()->isEmojiCached());
    EXPECT_FALSE(ResourceCache::GetInstance()->isGiftCached());
    ResourceCache::GetInstance()->CacheGift();
    EXPECT_TRUE(ResourceCache::GetInstance()->isGiftCached());
}

TEST(Services, PrivateStorageKeepsOneStoreAndRemovesRows) {
    PrivateStorage* storage = PrivateStorage::GetInstance();
    KeyValueStore* store = storage->store();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(QFileInfo::exists(PrivateStorage::databasePath()));

    // A table of this process alone: other test processes share the file.
    const QString table = QString("Session%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(store->save(table, "{id-1}", "1"));
    ASSERT_TRUE(store->save(table, "{id-2}", "0"));
    EXPECT_TRUE(storage->Remove(table, "{id-1}"));
    QString value;
    EXPECT_FALSE(store->load(table, "{id-1}", value));
    EXPECT_TRUE(store->load(table, "{id-2}", value));
    EXPECT_EQ(value, "0");
    EXPECT_TRUE(store->drop(table));
}

TEST(Services, PrivateStorageHoldsTheUsersOpenedStore) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrivateStorage* storage = PrivateStorage::GetInstance();
    ASSERT_TRUE(storage->open(dir.filePath("first.db")));
    KeyValueStore* store = storage->store();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->save("Session42", "{id}", 1));
    ASSERT_TRUE(store->save("Session42", "{other}", 0));

    EXPECT_TRUE(storage->Remove("Session42", "{id}"));
    QString value;
    EXPECT_FALSE(store->load("Session42", "{id}", value));
    EXPECT_TRUE(store->load("Session42", "{other}", value));

    // Another file replaces the store; the first keeps its tables.
    ASSERT_TRUE(storage->open(dir.filePath("second.db")));
    EXPECT_FALSE(storage->store()->load("Session42", "{other}", value));
    ASSERT_TRUE(storage->open(dir.filePath("first.db")));
    EXPECT_TRUE(storage->store()->load("Session42", "{other}", value));

    storage->close();
    EXPECT_EQ(storage->store(), nullptr);
    EXPECT_FALSE(storage->Remove("Session42", "{other}"));
    EXPECT_FALSE(storage->open(dir.filePath("missing/folder/x.db")));
    EXPECT_EQ(storage->store(), nullptr);
}

}  // namespace
