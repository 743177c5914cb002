#include <dlfcn.h>

#include <string>

#include "platform/windows.h"

namespace {

// UTF-16 units (one per wchar_t) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(LPCWSTR text) {
    std::string out;
    for (const wchar_t* p = text; *p; ++p) {
        std::uint32_t cp = static_cast<std::uint32_t>(*p) & 0xFFFFu;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const std::uint32_t low = static_cast<std::uint32_t>(p[1]) & 0xFFFFu;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = ((cp - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
                ++p;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Folder of the module holding this code, with a trailing '/', or "".
std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname) {
        return {};
    }
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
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
