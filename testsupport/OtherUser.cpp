/*
 * Runs work in a forked child that first drops to the fixed unprivileged user and group, then
 * reaps the child with a polling timeout.
 */
#include "OtherUser.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

std::string OtherUser::whyUnavailable() {
    if (geteuid() != 0) {
        return "runs as user " + std::to_string(geteuid()) +
               "; only root can start a helper under user 65534";
    }
    return std::string();
}

pid_t OtherUser::start(const std::function<int()>& work) {
    const pid_t child = fork();
    // Both a failed fork (-1) and the parent, holding the child's pid, return here; only the child
    // goes on.
    if (child != 0) {
        return child;
    }
    // Groups must be dropped before the user, because after setuid the child may no longer change
    // them. Exit code 125 marks a failed drop.
    if (setgroups(0, nullptr) != 0 || setgid(kGid) != 0 || setuid(kUid) != 0) {
        _exit(125);
    }
    _exit(work());
}

int OtherUser::wait(pid_t child, int timeoutMs) {
    if (child <= 0) {
        return -1;
    }
    // Polls every 5 ms, and waited counts only the sleeps, so real time can exceed timeoutMs. A
    // waitpid error is handled like a timeout.
    for (int waited = 0;; waited += 5) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 || waited >= timeoutMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        const timespec pause{0, 5000000};
        nanosleep(&pause, nullptr);
    }
}
