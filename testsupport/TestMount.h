#pragma once

#include <memory>
#include <string>

// A file system mounted for a test over a folder of the test's own, taken
// away again (lazily, so a file still open does not stop it) when the object
// goes. Only root may mount; tests skip, saying why, when whyUnavailable()
// is not empty.
class TestMount {
public:
    ~TestMount();
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    // Empty when this process can mount, else the reason (tried once).
    static std::string whyUnavailable();
    // An empty tmpfs of sizeKb KiB over folder (which must exist); null with
    // the reason in *error.
    static std::unique_ptr<TestMount> tmpfs(const std::string& folder, int sizeKb,
                                            std::string* error = nullptr);
    // The folder as it is, mounted again over itself read-only.
    static std::unique_ptr<TestMount> readOnly(const std::string& folder,
                                               std::string* error = nullptr);
    // Fills the file system that holds folder with a file "filler" until no
    // byte fits any more; false when it would not fill.
    static bool fill(const std::string& folder);

private:
    explicit TestMount(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
};
