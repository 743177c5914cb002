#include "platform/PrivateFolder.h"

#include <fcntl.h>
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

std::string fallbackFolder(std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    const std::string folder = base + "/corvala-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, describe("cannot make " + folder, errno));
        return std::string();
    }
    // Made now or found: either way it is checked, since another user may
    // have made it (or a link under its name) first.
    if (!isOwnFolder(folder, error)) {
        return std::string();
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
