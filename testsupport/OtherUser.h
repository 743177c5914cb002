#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// Another local user for the tests: work run in a child process under the
// user and group 65534 ("nobody"). Only a process of root can do so; tests
// skip when whyUnavailable() says why not. The child of a process with
// threads may only make system calls: work must keep to them (open, socket,
// read, write, poll ...) and report through descriptors made before.
class OtherUser {
public:
    static constexpr uid_t kUid = 65534;
    static constexpr gid_t kGid = 65534;

    // Empty when a child can run as the other user, else the reason.
    static std::string whyUnavailable();
    // Starts work in the child; its result is the child's exit code. -1 when
    // no child could be started.
    static pid_t start(const std::function<int()>& work);
    // Waits at most timeoutMs for the child; its exit code, or -1 (killed
    // then) when it did not end in time or did not exit normally.
    static int wait(pid_t child, int timeoutMs);
};
