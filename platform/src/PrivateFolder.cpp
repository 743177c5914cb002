#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

std::string describe(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

// The checks on what stat found; the text says what is wrong, empty when all is well.
std::string whatIsWrong(const struct stat& info, mode_t type) {
    if ((info.st_mode & S_IFMT) != type) {
        return "not of the expected kind (a link, or another kind of file)";
    }
    if (info.st_uid != geteuid()) {
        return "belongs to user " + std::to_string(info.st_uid);
    }
    if ((info.st_mode & 077) != 0) {
        return "is open to other users";
    }
    return std::string();
}

bool isOwnFolder(const std::string& path, std::string* error) {
    std::string reason;
    bool missing = false;
    if (PrivateFolder::isOwnPrivate(path, S_IFDIR, &reason, &missing)) {
        return true;
    }
    setError(error, missing ? path + " does not exist" : reason);
    return false;
}

// A home folder is fit to hold ours when it is this user's and nobody else
// may make things in it: then nobody else can take our folder's name first.
bool isFitHome(const std::string& home, std::string* error) {
    struct stat info {};
    if (home.empty() || home[0] != '/') {
        setError(error, "no home folder");
        return false;
    }
    if (stat(home.c_str(), &info) != 0) {
        setError(error, describe(home, errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        setError(error, home + " is not a folder of user " + std::to_string(geteuid()));
        return false;
    }
    if ((info.st_mode & 022) != 0) {
        setError(error, home + " is open to other users' writes");
        return false;
    }
    return true;
}

// This user's home: $HOME when it is fit (the session may point it elsewhere),
// otherwise the one the user database gives.
std::string homeFolder(std::string* error) {
    std::string home;
    if (const char* given = std::getenv("HOME")) {
        home = given;
    }
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    std::string reason;
    if (isFitHome(home, &reason)) {
        return home;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && home != found->pw_dir && isFitHome(found->pw_dir, nullptr)) {
        return found->pw_dir;
    }
    setError(error, reason);
    return std::string();
}

// folder made 0700 when missing, then checked: made now or found, what is
// there may not be what we made (a link, a folder of another user or opened
// to others).
std::string ownFolder(const std::string& folder, std::string* error) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, describe("cannot make " + folder, errno));
        return std::string();
    }
    if (!isOwnFolder(folder, error)) {
        return std::string();
    }
    return folder;
}

std::string fallbackFolder(std::string* error) {
    std::string homeReason;
    const std::string home = homeFolder(&homeReason);
    if (!home.empty()) {
        return ownFolder(home + "/.corvala-run", error);
    }
    // A user without a fit home (a system account) has only the temporary
    // folder, where another user may take the name first: that is refused.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    std::string reason;
    const std::string folder = ownFolder(base + "/corvala-" + std::to_string(geteuid()), &reason);
    if (folder.empty()) {
        setError(error, reason + " (and no home: " + homeReason + ")");
    }
    return folder;
}

}  // namespace

std::string PrivateFolder::path(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        // A runtime folder inherited from another user (a process that changed
        // its user keeps the environment) is not this user's.
        if (isOwnFolder(folder, nullptr)) {
            return folder;
        }
    }
    return fallbackFolder(error);
}

std::string PrivateFolder::pathOf(const std::string& name, std::string* error) {
    const std::string folder = path(error);
    if (folder.empty()) {
        return std::string();
    }
    std::string file = name;
    for (char& c : file) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    if (file.empty() || file == "." || file == "..") {
        setError(error, "no file name in \"" + name + "\"");
        return std::string();
    }
    return folder + "/" + file;
}

int PrivateFolder::open(const std::string& name, bool create, std::string* error, bool* created) {
    if (created) {
        *created = false;
    }
    const std::string file = pathOf(name, error);
    if (file.empty()) {
        return -1;
    }
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        if (create) {
            fd = ::open(file.c_str(), flags | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) {
                if (created) {
                    *created = true;
                }
                break;
            }
            if (errno != EEXIST) {
                setError(error, describe("cannot make " + file, errno));
                return -1;
            }
        }
        fd = ::open(file.c_str(), flags);
        if (fd < 0 && (errno != ENOENT || !create)) {
            setError(error, describe("cannot open " + file, errno));
            return -1;
        }
        // Removed between the two opens: try making it again.
    }
    if (fd < 0) {
        setError(error, "cannot open " + file + ": it keeps disappearing");
        return -1;
    }
    std::string reason;
    if (!isOwnPrivate(fd, S_IFREG, &reason)) {
        ::close(fd);
        setError(error, file + " " + reason);
        return -1;
    }
    return fd;
}

bool PrivateFolder::isOwnPrivate(const std::string& path, mode_t type, std::string* error,
                                 bool* missing) {
    if (missing) {
        *missing = false;
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (missing) {
            *missing = errno == ENOENT;
        }
        setError(error, describe(path, errno));
        return false;
    }
    const std::string wrong = whatIsWrong(info, type);
    if (!wrong.empty()) {
        setError(error, path + " " + wrong);
        return false;
    }
    return true;
}

namespace {
thread_local std::string lastFailureText;
}

std::string PrivateFolder::lastFailure() {
    return lastFailureText;
}

void PrivateFolder::setLastFailure(const std::string& reason) {
    lastFailureText = reason;
}

bool PrivateFolder::isOwnPrivate(int fd, mode_t type, std::string* error) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        setError(error, describe("fstat", errno));
        return false;
    }
    const std::string wrong = whatIsWrong(info, type);
    if (!wrong.empty()) {
        setError(error, wrong);
        return false;
    }
    return true;
}

}  // namespace platform
