// The one export of a component library. COMPONENT_NAME is set per library.
#include "StandInComponent.h"

extern "C" __attribute__((visibility("default"))) Component* GetComponent() {
    // Lives as long as the library, which the host never unloads.
    static StandInComponent component(QStringLiteral(COMPONENT_NAME));
    return &component;
}
