// "nim_global_*" and "nim_sdk_*" functions of the stand-in IM runtime.
#include "NimExport.h"
#include "StandInRuntime.h"

NIM_EXPORT void nim_global_free_str_buf(char* str) {
    StandInRuntime::ins().record("nim_global_free_str_buf", Args().ptr(str));
    StandInRuntime::ins().freeBuffer(str);
}

NIM_EXPORT void nim_global_free_buf(void* data) {
    StandInRuntime::ins().record("nim_global_free_buf", Args().ptr(data));
    StandInRuntime::ins().freeBuffer(data);
}

// Runs a task on the runtime's callback thread; the binding keeps its address.
using nim_sdk_task_cb_func = void (*)(const void* userData);
NIM_EXPORT void nim_sdk_docallback_async(nim_sdk_task_cb_func task, const void* userData) {
    StandInRuntime::ins().record("nim_sdk_docallback_async", Args().fn(task).ptr(userData));
    if (task) {
        StandInRuntime::ins().post([task, userData] { task(userData); });
    }
}
