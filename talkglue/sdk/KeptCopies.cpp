/*
 * Appends each non-null copy to a process-wide, mutex-guarded list that is never freed.
 */
#include "sdk/KeptCopies.h"

#include <mutex>
#include <vector>

namespace nim::detail {

void KeptCopies::Add(const void* copy) {
    if (!copy) {
        return;
    }
    // Never deleted, so exit runs no destructor on either.
    static auto* mutex = new std::mutex;
    static auto* copies = new std::vector<const void*>;
    std::lock_guard<std::mutex> lock(*mutex);
    copies->push_back(copy);
}

}  // namespace nim::detail
