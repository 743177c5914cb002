#pragma once

#include <cstddef>
#include <string>

// Whole-string conversions of the chat-room half, on pointer and length. Wide
// strings hold UTF-16 units, one per wchar_t. Lenient; a text that ends inside
// a sequence or holds an illegal one converts to an empty result.
namespace nim_chatroom {

void Utf8ToWide(const char* text, std::size_t length, std::wstring& out);
void WideToUtf8(const wchar_t* text, std::size_t length, std::string& out);

}  // namespace nim_chatroom
