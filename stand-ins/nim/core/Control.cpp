// The control and journal interface of a stand-in runtime. These exports are
// ours, not the vendor's: tests use them to see what the binding passed and to
// script or fire what the runtime answers.
#include <json/json.h>

#include <cstdlib>
#include <cstring>

#include "JsonKit.h"
#include "NimExport.h"
#include "StandInRuntime.h"

namespace {

using standin::parse;

}  // namespace

// Clears the journal, scripted answers and the state of every function family.
// Registered callbacks stay: they belong to the binding.
NIM_EXPORT void nimctl_reset() {
    StandInRuntime::ins().reset();
}

// The journal as a JSON array text; give it back with nimctl_free.
NIM_EXPORT char* nimctl_journal() {
    Json::FastWriter writer;
    std::string text = writer.write(StandInRuntime::ins().journal());
    return standin::handOut(text);
}

// Turns the journal on (1) or off (0). It is off until a test turns it on; off,
// nothing is kept (entries already kept stay until a reset).
NIM_EXPORT void nimctl_record(int on) {
    StandInRuntime::ins().setRecording(on != 0);
}

// 1 while the journal is on.
NIM_EXPORT int nimctl_recording() {
    return StandInRuntime::ins().recording() ? 1 : 0;
}

NIM_EXPORT void nimctl_free(char* text) {
    std::free(text);
}

// Queues the answer of the next call of fn:
// {"replies":[{"code":200,"json":...,"ext":"","number":0,"number2":0,"delay_ms":0},...],
//  "result":<value a synchronous call returns>}. "replies":[] means no callback.
// "json" may be a JSON value (sent as its compact text), a string, or null.
// {"during":[{"event":name,"data":{...}},...]} raises those events (as
// nimctl_event does) while the next call of fn runs, where fn supports it, and
// delivers them before that call returns.
NIM_EXPORT void nimctl_script(const char* fn, const char* scriptJson) {
    if (fn) {
        StandInRuntime::ins().script(fn, parse(scriptJson));
    }
}

// Fires the callback registered through the registration function regFn with
// a reply of the form above. Returns 1 when a callback was registered.
NIM_EXPORT int nimctl_fire(const char* regFn, const char* replyJson) {
    if (!regFn) {
        return 0;
    }
    return StandInRuntime::ins().fire(regFn, StandInRuntime::replyFrom(parse(replyJson))) ? 1 : 0;
}

// The answers that the callbacks registered through regFn gave back, as a JSON
// array text in order; give it back with nimctl_free.
NIM_EXPORT char* nimctl_answers(const char* regFn) {
    Json::FastWriter writer;
    std::string text = writer.write(StandInRuntime::ins().answers(regFn ? regFn : ""));
    return standin::handOut(text);
}

// Raises a runtime-side event of a function family (see the family's sources
// for the names and data). Returns 1 when the family knows the event.
NIM_EXPORT int nimctl_event(const char* name, const char* dataJson) {
    if (!name) {
        return 0;
    }
    return StandInRuntime::ins().event(name, parse(dataJson)) ? 1 : 0;
}

NIM_EXPORT int nimctl_has_handler(const char* regFn) {
    return regFn && StandInRuntime::ins().hasHandler(regFn) ? 1 : 0;
}

// Waits until the callback thread has nothing queued; 1 when it got there.
NIM_EXPORT int nimctl_wait_idle(int timeoutMs) {
    return StandInRuntime::ins().waitIdle(timeoutMs) ? 1 : 0;
}

// 1 when called from the runtime's own callback thread.
NIM_EXPORT int nimctl_on_runtime_thread() {
    return StandInRuntime::ins().onCallbackThread() ? 1 : 0;
}

// Buffers handed to the caller and not yet given back.
NIM_EXPORT int nimctl_outstanding() {
    return StandInRuntime::ins().outstanding();
}
