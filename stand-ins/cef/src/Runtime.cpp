/*
 * Gives the one runtime object, made on first use and never deleted.
 */
#include "Runtime.h"

namespace cefstub {

Runtime& Runtime::ins() {
    static Runtime* runtime = new Runtime;
    return *runtime;
}

}  // namespace cefstub
