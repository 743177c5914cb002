#pragma once

#include <cstdint>

// Callback shapes of the chat-room runtime's C interface; each ends with the
// extension text and the user data.
using nim_chatroom_enter_cb_func = void (*)(std::int64_t roomId, int step, int errorCode,
                                            const char* result, const char* ext,
                                            const void* userData);
using nim_chatroom_exit_cb_func = void (*)(std::int64_t roomId, int errorCode, int reason,
                                           const char* ext, const void* userData);
// Send acknowledgements and one-shot results with a text.
using nim_chatroom_result_cb_func = void (*)(std::int64_t roomId, int errorCode, const char* result,
                                             const char* ext, const void* userData);
// Received messages and notifications.
using nim_chatroom_content_cb_func = void (*)(std::int64_t roomId, const char* content,
                                              const char* ext, const void* userData);
using nim_chatroom_link_condition_cb_func = void (*)(std::int64_t roomId, int condition,
                                                     const char* ext, const void* userData);
using nim_chatroom_code_cb_func = void (*)(std::int64_t roomId, int errorCode, const char* ext,
                                           const void* userData);
using nim_chatroom_robots_cb_func = void (*)(int resCode, const char* result, const char* ext,
                                             const void* userData);
