// Starting the optional components. The library in bin has the update and
// audio stand-ins beside it; the copies in modhub_bare (no component files) and
// modhub_hollow (files that offer no component) are loaded by path.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "ModHub.h"

namespace {

QStringList* infoLines = nullptr;
QtMessageHandler previousHandler = nullptr;

void collectInfo(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtInfoMsg && infoLines) {
        infoLines->append(message);
    } else if (previousHandler) {
        previousHandler(type, context, message);
    }
}

class Components : public testing::Test {
protected:
    void SetUp() override {
        infoLines = &lines;
        previousHandler = qInstallMessageHandler(collectInfo);
    }
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        infoLines = nullptr;
    }

    static QString binFolder() { return QCoreApplication::applicationDirPath(); }

    QStringList lines;
};

// A copy of the registry library from a folder under bin, with its own tables
// and its own idea of "beside the library".
class RegistryCopy {
public:
    explicit RegistryCopy(const QString& folder)
        : handle_(dlopen(qPrintable(folder + "/libmodhub.so"), RTLD_NOW | RTLD_LOCAL)) {}
    ~RegistryCopy() {
        if (handle_) {
            dlclose(handle_);
        }
    }
    RegistryCopy(const RegistryCopy&) = delete;
    RegistryCopy& operator=(const RegistryCopy&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    void (*startComponent() const)() {
        return reinterpret_cast<void (*)()>(dlsym(handle_, "StartComponent"));
    }

private:
    void* handle_;
};

bool isLoaded(const QString& path) {
    void* handle = dlopen(qPrintable(path), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        return false;
    }
    dlclose(handle);
    return true;
}

TEST_F(Components, BothStartInListOrderOncePerCall) {
    StartComponent();
    EXPECT_EQ(lines, (QStringList{"update component started", "audio component started"}));
    StartComponent();
    EXPECT_EQ(lines, (QStringList{"update component started", "audio component started",
                                  "update component started", "audio component started"}));
    // Started components stay: their libraries are never unloaded.
    EXPECT_TRUE(isLoaded(binFolder() + "/update.dll"));
    EXPECT_TRUE(isLoaded(binFolder() + "/audio.dll"));
}

// The address sanitizer loads every library through its own dlopen, which makes
// the test program the caller: a bare name is then searched along the
// program's run path, which is bin with both components, and the empty folder
// of the copy cannot be shown.
TEST_F(Components, NeitherPresentReturnsNormally) {
#ifdef CORVALA_SANITIZE_BUILD
    GTEST_SKIP() << "under the address sanitizer a bare-name load searches the test program's "
                    "run path";
#endif
    const QString folder = binFolder() + "/modhub_bare";
    RegistryCopy copy(folder);
    ASSERT_TRUE(copy.loaded()) << dlerror();
    ASSERT_NE(copy.startComponent(), nullptr);
    copy.startComponent()();
    EXPECT_TRUE(lines.isEmpty()) << qPrintable(lines.join('\n'));
}

TEST_F(Components, LibrariesOfferingNoComponentAreSkipped) {
    const QString folder = binFolder() + "/modhub_hollow";
    RegistryCopy copy(folder);
    ASSERT_TRUE(copy.loaded()) << dlerror();
    ASSERT_NE(copy.startComponent(), nullptr);
    // update.dll there lacks GetComponent, and audio.dll's GetComponent returns
    // null: the first is passed over, the second is still asked, nothing starts.
    copy.startComponent()();
    EXPECT_EQ(lines, QStringList{"audio GetComponent called"});
    EXPECT_TRUE(isLoaded(folder + "/update.dll"));
    EXPECT_TRUE(isLoaded(folder + "/audio.dll"));
}

}  // namespace
