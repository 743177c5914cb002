// The shared-memory channel against another local user: a segment or
// semaphore under the channel's names that this user did not make for
// itself is refused and never used, so no call goes into it or comes out.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "OtherUser.h"
#include "RPCService.h"
#include "RawSide.h"
#include "RecordingService.h"
#include "platform/PrivateFolder.h"

namespace {

// Gives the file path that platform::PrivateFolder uses for a channel object's name.
QString pathOf(const QString& name) {
    return QString::fromStdString(platform::PrivateFolder::pathOf(name.toStdString()));
}

// A file that cannot be opened reads as empty, for example a link whose target does not exist.
// Before and after can still be compared.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RpcLocalUser, ObjectsUnderTheChannelsNamesThatAreNotOursAreRefused) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("target");
    // Each kind plants a foreign object at a path. needsOtherUser marks the kind that needs a
    // second account to own the file.
    struct Kind {
        const char* what;
        std::function<void(const QString&)> plant;
        bool needsOtherUser;
    };
    const Kind kinds[] = {
        {"another user's",
         [](const QString& at) {
             QFile file(at);
             file.open(QIODevice::WriteOnly);
             // 64 zero bytes, world readable and writable, then handed to OtherUser's uid and gid.
             // chown needs privilege, so its success is checked.
             file.write(QByteArray(64, '\0'));
             file.close();
             chmod(at.toLocal8Bit().constData(), 0666);
             EXPECT_EQ(chown(at.toLocal8Bit().constData(), OtherUser::kUid, OtherUser::kGid), 0);
         },
         true},
        {"open to others",
         [](const QString& at) {
             // Owned by this user, but mode 0666 opens it to every other user.
             QFile(at).open(QIODevice::WriteOnly);
             chmod(at.toLocal8Bit().constData(), 0666);
         },
         false},
        {"a link", [&](const QString& at) { QFile::link(target, at); }, false},
    };
    using Pick = QString RpcNames::*;
    // Each entry picks one of the five channel names through a pointer to member, so every kind is
    // planted under each name in turn.
    const struct {
        const char* what;
        Pick name;
    } objects[] = {
        {"segment", &RpcNames::segment},          {"client read", &RpcNames::clientRead},
        {"client write", &RpcNames::clientWrite}, {"server read", &RpcNames::svrRead},
        {"server write", &RpcNames::svrWrite},
    };
    for (const Kind& kind : kinds) {
        // Without a second account this kind is skipped and the reason printed, instead of
        // failing.
        if (kind.needsOtherUser && !OtherUser::whyUnavailable().empty()) {
            std::printf("skipping \"%s\": %s\n", kind.what, OtherUser::whyUnavailable().c_str());
            continue;
        }
        for (const auto& object : objects) {
            SCOPED_TRACE(std::string(kind.what) + " " + object.what);
            // Fresh names for every pair, so no earlier planting or leftover meets this one.
            const RpcNames names = uniqueRpcNames();
            const QString planted = pathOf(names.*object.name);
            kind.plant(planted);
            const QByteArray before = contentsOf(planted);
            {
                RecordingService service(names);
                // A refused object leaves the service unattached from its constructor on.
                EXPECT_FALSE(service.isAttached());
                service.setSendTimeout(200);
                QElapsedTimer timer;
                timer.start();
                EXPECT_FALSE(service.invoke("Secret", 1, "secret message"));
                // The send fails within a second, well before a stuck wait would end, even though
                // it is refused rather than timed out.
                EXPECT_LT(timer.elapsed(), 1000);
                // Nothing of theirs is read either: no receive thread runs.
                EXPECT_FALSE(service.isRunning());
            }
            // Unchanged contents show that nothing was written into the planted object.
            EXPECT_EQ(contentsOf(planted), before);
            EXPECT_FALSE(QFile::exists(target));
            QFile::remove(planted);
            // Removes whatever the service may have made under any of the five names, so later
            // cases start clean.
            for (const QString& name : {names.segment, names.clientRead, names.clientWrite,
                                        names.svrRead, names.svrWrite}) {
                QFile::remove(pathOf(name));
            }
        }
    }
}

}  // namespace
