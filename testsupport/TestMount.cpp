#include "TestMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string describe(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

}  // namespace

TestMount::~TestMount() {
    umount2(folder_.c_str(), MNT_DETACH);
}

std::string TestMount::whyUnavailable() {
    static const std::string why = [] {
        char folder[] = "/tmp/test-mount-XXXXXX";
        if (!mkdtemp(folder)) {
            return describe("cannot make a folder to try a mount on", errno);
        }
        std::string error;
        { tmpfs(folder, 64, &error); }
        rmdir(folder);
        return error.empty() ? std::string() : "this process cannot mount (" + error + ")";
    }();
    return why;
}

std::unique_ptr<TestMount> TestMount::tmpfs(const std::string& folder, int sizeKb,
                                            std::string* error) {
    const std::string options = "size=" + std::to_string(sizeKb) + "k,mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        if (error) {
            *error = describe("mount tmpfs on " + folder, errno);
        }
        return nullptr;
    }
    return std::unique_ptr<TestMount>(new TestMount(folder));
}

std::unique_ptr<TestMount> TestMount::readOnly(const std::string& folder, std::string* error) {
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        if (error) {
            *error = describe("bind " + folder, errno);
        }
        return nullptr;
    }
    std::unique_ptr<TestMount> bound(new TestMount(folder));
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        if (error) {
            *error = describe("remount " + folder + " read-only", errno);
        }
        return nullptr;
    }
    return bound;
}

bool TestMount::fill(const std::string& folder) {
    const std::string file = folder + "/filler";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::vector<char> block(65536, 'x');
    bool full = false;
    for (size_t size = block.size(); size > 0 && !full;) {
        const ssize_t written = write(fd, block.data(), size);
        if (written < 0 && errno == ENOSPC) {
            size /= 2;  // down to the last byte that fits
            full = size == 0;
        } else if (written < 0) {
            break;
        }
    }
    close(fd);
    return full;
}
