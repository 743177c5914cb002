#pragma once

#include <cstdint>
#include <string>

// One callback the stand-in runtime will make: its result code, JSON text (or a
// null text), extension text, two spare numbers for callbacks that pass them
// (a room id, a step, a reason...), and the delay after the previous callback
// of the same answer.
struct Reply {
    int code = 200;
    std::string json;
    bool jsonNull = false;
    std::string ext;
    std::int64_t number = 0;
    std::int64_t number2 = 0;
    int delayMs = 0;

    static Reply of(int code, std::string json, int delayMs = 0) {
        Reply r;
        r.code = code;
        r.json = std::move(json);
        r.delayMs = delayMs;
        return r;
    }

    const char* jsonText() const { return jsonNull ? nullptr : json.c_str(); }
};
