#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// The one place where this user's local channels and named objects live: the
// session's runtime folder ($XDG_RUNTIME_DIR) when it is a real folder of this
// user closed to everyone else, otherwise a folder ".corvala-run" in the
// user's home, made 0700 here when missing. The home is $HOME when that is a
// folder of this user that no other user may write in, else the user
// database's; a home open to others' writes is not used, so that nobody else
// can take the folder's name first. Only a user without such a home (a
// system account) falls back further, to "corvala-<uid>" in the temporary
// folder. Whatever is found is checked before it is used: it must not be a
// symbolic link, must belong to this user and must be closed to group and
// others. What fails the checks is refused, never repaired or used.
class PrivateFolder {
public:
    // The folder, or empty with the reason in *error.
    static std::string path(std::string* error = nullptr);
    // Where name lives inside the folder ('/' and '\\' in it become '_'); empty
    // with the reason in *error when there is no trustworthy folder.
    static std::string pathOf(const std::string& name, std::string* error = nullptr);

    // Opens name inside the folder for reading and writing, never through a
    // symbolic link. With create, a missing file is made (exclusively, mode
    // 0600) and *created tells whether this call made it. A file that is not
    // a regular file of this user closed to others is refused: -1, with the
    // reason in *error. The descriptor is close-on-exec.
    static int open(const std::string& name, bool create, std::string* error = nullptr,
                    bool* created = nullptr);

    // Whether what lstat finds at path is of type (S_IFREG, S_IFSOCK, ...),
    // belongs to this user and is closed to others. *missing tells a path
    // that does not exist apart from one that fails the checks.
    static bool isOwnPrivate(const std::string& path, mode_t type, std::string* error = nullptr,
                             bool* missing = nullptr);
    // The same checks on an open descriptor.
    static bool isOwnPrivate(int fd, mode_t type, std::string* error = nullptr);

    // Why the calling thread's last CreateMutexA of a name failed, in words:
    // the folder or file and the system's reason. Empty after a success.
    static std::string lastFailure();
    static void setLastFailure(const std::string& reason);
};

}  // namespace platform
