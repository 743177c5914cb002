// "nim_sdk_docallback_async", which every stand-in runtime exports alike.
#include "NimExport.h"
#include "StandInRuntime.h"

// Runs a task on the runtime's callback thread; the binding keeps its address.
using nim_sdk_task_cb_func = void (*)(const void* userData);
NIM_EXPORT void nim_sdk_docallback_async(nim_sdk_task_cb_func task, const void* userData) {
    StandInRuntime::ins().record("nim_sdk_docallback_async", Args().fn(task).ptr(userData));
    if (task) {
        StandInRuntime::ins().post([task, userData] { task(userData); });
    }
}
