#pragma once

#include "BrowserTable.h"
#include "EngineViews.h"
#include "PageBridge.h"
#include "ProcessLife.h"
#include "ThreadHops.h"

namespace cefstub {

// The runtime of one process, made of its parts: its start and stop, the
// threads and the hops between them, the open browsers with their loads, the
// engine's views that show them, and the renderer's bridge to pages. One
// object per process, never destroyed, so that calls made while the process
// exits still find it.
class Runtime {
public:
    static Runtime& ins();

    ProcessLife process;
    ThreadHops hops;
    BrowserTable browsers;
    EngineViews views;  // GUI thread
    PageBridge bridge;

private:
    Runtime() = default;
};

}  // namespace cefstub
