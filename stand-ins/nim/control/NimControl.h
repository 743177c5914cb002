#pragma once

#include <json/json.h>

#include <string>
#include <vector>

// Handle on a stand-in runtime's control and journal interface, for tests and
// for the stand-in libraries that stand for the product's services. It opens
// the same library file the binding loads, so both see one runtime.
class NimControl {
public:
    // Whether the handle turns the runtime's journal on. A test's handle does,
    // and the journal then stays on for the rest of the process, so that a
    // handle made later still reads every call; the stand-in libraries that
    // only look something up leave it as it is.
    enum class Journal { Record, Leave };

    // fileName relative to the folder of the test program, e.g. "nim.dll".
    explicit NimControl(const std::string& fileName = "nim.dll", Journal journal = Journal::Record);
    ~NimControl();
    NimControl(const NimControl&) = delete;
    NimControl& operator=(const NimControl&) = delete;

    static std::string binDir();

    bool loaded() const { return module_ != nullptr; }
    // Turns the journal on or off; whether it is on.
    void setRecording(bool on);
    bool recording() const;
    void reset();
    Json::Value journal() const;
    // The names of the functions called so far, in call order.
    std::vector<std::string> functions() const;
    // The journal entries of one function, in call order.
    Json::Value calls(const std::string& fn) const;
    int count(const std::string& fn) const { return static_cast<int>(calls(fn).size()); }
    void script(const std::string& fn, const Json::Value& script);
    bool fire(const std::string& regFn, const Json::Value& reply = Json::Value(Json::objectValue));
    bool hasHandler(const std::string& regFn) const;
    // What the callbacks registered through regFn answered the runtime, in order.
    Json::Value answers(const std::string& regFn) const;
    // Raises a runtime-side event of a function family; false when unknown.
    bool event(const std::string& name, const Json::Value& data = Json::Value(Json::objectValue));
    bool waitIdle(int timeoutMs = 5000) const;
    // The chat-room runtime's rooms (nimctl_rooms); an empty array when the
    // library has no such list.
    Json::Value rooms() const;
    bool onRuntimeThread() const;
    int outstanding() const;

private:
    template <class F>
    F sym(const char* name) const;
    void* module_ = nullptr;
};
