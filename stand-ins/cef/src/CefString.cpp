/*
 * UTF-8 goes to and from UTF-16 through QString, while wide text is copied one unit per wchar_t
 * with no decoding. Every From method replaces the whole content and returns true.
 */
#include <QString>

#include <cwchar>

#include "include/internal/cef_string.h"

namespace {

std::u16string fromUtf8(const char* data, int size) {
    // A size of -1 makes QString read up to the terminating null.
    return QString::fromUtf8(data, size).toStdU16String();
}

std::u16string fromWide(const wchar_t* data, std::size_t size) {
    std::u16string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Only the low 16 bits of each wchar_t are kept, so 16-bit units pass through unchanged
        // and a 32-bit value such as 0x1F600 becomes 0xF600.
        out.push_back(static_cast<char16_t>(data[i] & 0xFFFF));
    }
    return out;
}

}  // namespace

CefString::CefString(const std::string& src)
    : str_(fromUtf8(src.data(), static_cast<int>(src.size()))) {}

// A null pointer gives an empty string, as in the other pointer constructors.
CefString::CefString(const char* src) : str_(src ? fromUtf8(src, -1) : std::u16string()) {}

CefString::CefString(const std::wstring& src) : str_(fromWide(src.data(), src.size())) {}

CefString::CefString(const wchar_t* src)
    : str_(src ? fromWide(src, std::wcslen(src)) : std::u16string()) {}

CefString::CefString(const std::u16string& src) : str_(src) {}

CefString::CefString(const char16* src) : str_(src ? std::u16string(src) : std::u16string()) {}

std::string CefString::ToString() const {
    return QString::fromStdU16String(str_).toStdString();
}

std::wstring CefString::ToWString() const {
    // Each UTF-16 unit becomes one wchar_t, the reverse of fromWide, with surrogate pairs left as
    // two units.
    return std::wstring(str_.begin(), str_.end());
}

bool CefString::FromString(const std::string& str) {
    str_ = fromUtf8(str.data(), static_cast<int>(str.size()));
    return true;
}

bool CefString::FromWString(const std::wstring& str) {
    str_ = fromWide(str.data(), str.size());
    return true;
}

bool CefString::FromString16(const std::u16string& str) {
    str_ = str;
    return true;
}
