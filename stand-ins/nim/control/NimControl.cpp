#include "NimControl.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>
#include "JsonKit.h"

namespace {

using standin::compact;
using standin::parse;

}  // namespace

std::string NimControl::binDir() {
    char path[PATH_MAX] = {};
    // readlink does not NUL-terminate, so n gives the length. On failure n is -1, the name is
    // empty, and the result falls back to "./". Example: "/opt/t/runner" gives "/opt/t/".
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

NimControl::NimControl(const std::string& fileName, Journal journal) {
    // RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps the library's symbols out of
    // the global namespace. A failed load leaves module_ null and loaded() false.
    module_ = dlopen((binDir() + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    // The journal is switched on only when the library actually loaded, since setRecording would
    // throw otherwise.
    if (module_ && journal == Journal::Record) {
        setRecording(true);
    }
}

void NimControl::setRecording(bool on) {
    sym<void (*)(int)>("nimctl_record")(on ? 1 : 0);
}

bool NimControl::recording() const {
    return sym<int (*)()>("nimctl_recording")() != 0;
}

NimControl::~NimControl() {
    if (module_) {
        dlclose(module_);
    }
}

template <class F>
F NimControl::sym(const char* name) const {
    // Missing library and missing export are both reported by the same exception, naming the
    // export.
    void* address = module_ ? dlsym(module_, name) : nullptr;
    if (!address) {
        throw std::runtime_error(std::string("stand-in control function missing: ") + name);
    }
    return reinterpret_cast<F>(address);
}

void NimControl::reset() {
    sym<void (*)()>("nimctl_reset")();
}

Json::Value NimControl::journal() const {
    // The buffer belongs to the library, so it goes back through nimctl_free after parsing, not
    // through this side's allocator.
    char* text = sym<char* (*)()>("nimctl_journal")();
    const Json::Value v = parse(text);
    sym<void (*)(char*)>("nimctl_free")(text);
    return v;
}

Json::Value NimControl::rooms() const {
    // Looked up directly rather than through sym so that a library without these exports yields an
    // empty array instead of throwing.
    void* list = module_ ? dlsym(module_, "nimctl_rooms") : nullptr;
    void* release = module_ ? dlsym(module_, "nimctl_free") : nullptr;
    Json::Value v(Json::arrayValue);
    if (!list || !release) {
        return v;
    }
    char* text = reinterpret_cast<char* (*)()>(list)();
    Json::Value parsed;
    Json::Reader reader;
    // A null buffer, unparsable text or a non-array result all leave the empty array in place.
    if (text && reader.parse(text, parsed) && parsed.isArray()) {
        v = parsed;
    }
    reinterpret_cast<void (*)(char*)>(release)(text);
    return v;
}

std::vector<std::string> NimControl::functions() const {
    std::vector<std::string> out;
    // Each entry's "fn" field, one per journal entry, in journal order.
    for (const Json::Value& entry : journal()) {
        out.push_back(entry["fn"].asString());
    }
    return out;
}

Json::Value NimControl::calls(const std::string& fn) const {
    Json::Value out(Json::arrayValue);
    for (const auto& entry : journal()) {
        if (entry["fn"].asString() == fn) {
            out.append(entry["args"]);
        }
    }
    return out;
}

void NimControl::script(const std::string& fn, const Json::Value& script) {
    sym<void (*)(const char*, const char*)>("nimctl_script")(fn.c_str(), compact(script).c_str());
}

bool NimControl::fire(const std::string& regFn, const Json::Value& reply) {
    return sym<int (*)(const char*, const char*)>("nimctl_fire")(regFn.c_str(),
                                                                 compact(reply).c_str()) != 0;
}

Json::Value NimControl::answers(const std::string& regFn) const {
    char* text = sym<char* (*)(const char*)>("nimctl_answers")(regFn.c_str());
    const Json::Value v = parse(text);
    sym<void (*)(char*)>("nimctl_free")(text);
    return v;
}

bool NimControl::event(const std::string& name, const Json::Value& data) {
    return sym<int (*)(const char*, const char*)>("nimctl_event")(name.c_str(),
                                                                  compact(data).c_str()) != 0;
}

bool NimControl::hasHandler(const std::string& regFn) const {
    return sym<int (*)(const char*)>("nimctl_has_handler")(regFn.c_str()) != 0;
}

bool NimControl::waitIdle(int timeoutMs) const {
    return sym<int (*)(int)>("nimctl_wait_idle")(timeoutMs) != 0;
}

bool NimControl::onRuntimeThread() const {
    return sym<int (*)()>("nimctl_on_runtime_thread")() != 0;
}

int NimControl::outstanding() const {
    return sym<int (*)()>("nimctl_outstanding")();
}
