// Settings structures; every field starts at zero or empty.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/internal/cef_string.h"

// STATE_DEFAULT is 0, so a newly made settings structure reads as default for each state field.
typedef enum {
    STATE_DEFAULT = 0,
    STATE_ENABLED,
    STATE_DISABLED,
} cef_state_t;

// Plain data copied by value; CefStandIn::lastSettings hands one back as a copy.
class CefSettings {
public:
    // size records this structure's own size when it is made, and copies carry it along.
    std::size_t size = sizeof(CefSettings);
    int single_process = 0;
    int no_sandbox = 0;
    CefString browser_subprocess_path;
    int multi_threaded_message_loop = 0;
    int windowless_rendering_enabled = 0;
    int command_line_args_disabled = 0;
    CefString cache_path;
    CefString user_data_path;
    int persist_session_cookies = 0;
    CefString user_agent;
    CefString product_version;
    CefString locale;
    CefString log_file;
    int log_severity = 0;
    CefString javascript_flags;
    CefString resources_dir_path;
    CefString locales_dir_path;
    int pack_loading_disabled = 0;
    int remote_debugging_port = 0;
    int uncaught_exception_stack_size = 0;
    int context_safety_implementation = 0;
    int ignore_certificate_errors = 0;
    std::uint32_t background_color = 0;
    CefString accept_language_list;
};

class CefBrowserSettings {
public:
    // As in CefSettings, size holds the structure's size from construction.
    std::size_t size = sizeof(CefBrowserSettings);
    int windowless_frame_rate = 0;
    CefString standard_font_family;
    CefString default_encoding;
    int default_font_size = 0;
    // CefBrowserHost::CreateBrowser ignores the settings it is given, so none of these fields
    // changes how a browser is made.
    cef_state_t javascript = STATE_DEFAULT;
    cef_state_t plugins = STATE_DEFAULT;
    cef_state_t image_loading = STATE_DEFAULT;
    std::uint32_t background_color = 0;
    CefString accept_language_list;
};
