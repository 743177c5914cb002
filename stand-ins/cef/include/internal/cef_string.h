// CefString: text in UTF-16 code units, as the runtime exchanges it.
#pragma once

#include <cstddef>
#include <string>

typedef char16_t char16;

// The text is held only as UTF-16 code units in str_; every other encoding goes in through the
// constructors or From methods and out through the To methods.
class CefString {
public:
    CefString() = default;
    // UTF-8.
    CefString(const std::string& src);
    CefString(const char* src);
    // One UTF-16 unit per wchar_t, as on Windows.
    CefString(const std::wstring& src);
    CefString(const wchar_t* src);
    CefString(const std::u16string& src);
    CefString(const char16* src);

    std::string ToString() const;
    std::wstring ToWString() const;
    // Returns the stored units as they are, with no conversion.
    std::u16string ToString16() const { return str_; }

    bool FromString(const std::string& str);
    bool FromWString(const std::wstring& str);
    bool FromString16(const std::u16string& str);

    const char16* c_str() const { return str_.c_str(); }
    std::size_t length() const { return str_.length(); }
    std::size_t size() const { return str_.size(); }
    bool empty() const { return str_.empty(); }
    void clear() { str_.clear(); }
    // compare, == and < order by raw UTF-16 code unit values, with no locale or normalization.
    int compare(const CefString& other) const { return str_.compare(other.str_); }

    bool operator==(const CefString& other) const { return str_ == other.str_; }
    bool operator!=(const CefString& other) const { return str_ != other.str_; }
    bool operator<(const CefString& other) const { return str_ < other.str_; }

private:
    std::u16string str_;
};
