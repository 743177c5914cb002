/*
 * Implements module loading on dlopen, dlsym and dlclose, converting UTF-16 names to UTF-8 first.
 * A name without '/' is first tried in the folder of the shared object that holds this code, found
 * through ownFolder, and only then through dlopen's own search. Each call reports its outcome
 * through SetLastError.
 */
#include <dlfcn.h>

#include <string>

#include "Utf16.h"
#include "platform/windows.h"

namespace {

using platform::utf16ToUtf8;

// Folder of the module holding this code, with a trailing '/', or "".
std::string ownFolder() {
    Dl_info info{};
    // dladdr on this function's own address names the file this code was loaded from, not the
    // running program.
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname) {
        return {};
    }
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    // For /opt/app/lib/libx.so this yields /opt/app/lib/, and a path without any slash gives an
    // empty prefix.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string name = utf16ToUtf8(fileName);
    void* handle = nullptr;
    if (name.find('/') == std::string::npos) {
        const std::string beside = ownFolder() + name;
        // RTLD_NOW resolves every symbol at load time, so a module with missing symbols fails here
        // rather than at a later call.
        handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) {
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    SetLastError(handle ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND);
    return handle;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (!module || !procName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* address = dlsym(module, procName);
    SetLastError(address ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const bool ok = dlclose(module) == 0;
    SetLastError(ok ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
    return ok ? TRUE : FALSE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (!moduleName) {
        // The program's own image is never unloaded; no reference to balance.
        return dlopen(nullptr, RTLD_LAZY);
    }
    const std::string name = utf16ToUtf8(moduleName);
    void* handle = nullptr;
    if (!name.empty() && name.find('/') == std::string::npos) {
        const std::string beside = ownFolder() + name;
        // RTLD_NOLOAD only finds a module that is already loaded; it never loads one.
        handle = dlopen(beside.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    }
    if (!handle && !name.empty()) {
        handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    }
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOLOAD still counts a reference; GetModuleHandle takes none.
    dlclose(handle);
    return handle;
}
