#pragma once

#include <cstdint>

// The runtime's exports: C linkage, visible, names as the vendor spells them.
#define NIM_EXPORT extern "C" __attribute__((visibility("default")))

// Callback shapes of the runtime's C interface.
using nim_json_transport_cb_func = void (*)(const char* json, const void* userData);
using nim_code_json_cb_func = void (*)(int code, const char* json, const void* userData);
using nim_code_json_ext_cb_func = void (*)(int code, const char* json, const char* ext,
                                           const void* userData);
