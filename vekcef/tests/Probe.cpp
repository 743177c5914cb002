// Started by the tests the way CEF starts the program: calls VEKCEF::init
// first and, as the launcher does, returns 0 at once when that ran a
// sub-process. Prints what happened for the test to read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VekCef.h"
#include "cefstub/CefStandIn.h"

// --skip-quit leaves the shut-down to the process exit.
int main(int argc, char** argv) {
    // Registered before the browser's state exists, so this runs after that
    // state has been destroyed at exit.
    std::atexit([] {
        std::printf("shutdown %d\n", CefStandIn::calls().shutdown);
        std::fflush(stdout);
    });
    const int rc = VEKCEF::init();
    std::printf("init %d\n", rc);
    for (const CefStandIn::Extension& extension : CefStandIn::extensions()) {
        std::printf("extension %s\n", extension.name.c_str());
    }
    std::printf("initialize %d\n", CefStandIn::calls().initialize);
    std::fflush(stdout);
    if (rc >= 0) {
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--skip-quit") == 0) {
        return 3;
    }
    VEKCEF::quit();
    return 3;
}
