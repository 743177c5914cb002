/*
 * Carries the runtime's backup callbacks back to the caller's functions. Each trampoline casts its
 * holder to the binding's copy of the record and calls the matching function with the kept user
 * data. Text answers come back as calloc buffers, which the runtime returns through
 * ReleaseBackupBuffer. State ends the copy's life at a final state, so no trampoline may receive
 * that holder afterwards.
 */
#include "sdk/BackupTrampolines.h"

#include <cstdlib>
#include <cstring>

#include "sdk/BackupExportOption.h"
#include "sdk/BackupImportOption.h"
#include "sdk/Convert.h"
#include "sdk/IMMessage.h"

namespace nim::detail {

template <class Option>
char* BackupTrampolines<Option>::OneText(const char* text, void* holder) {
    const Option* option = static_cast<const Option*>(holder);
    std::string result;
    // A null holder or an empty function still goes through NewBackupBuffer with an empty text, so
    // the runtime gets a one-byte zero buffer to release.
    if (option && option->oneTextFn) {
        result = option->oneTextFn(SafeString(text), option->keptUserData);
    }
    return NewBackupBuffer(result);
}

template <class Option>
char* BackupTrampolines<Option>::TwoText(const char* first, const char* second, void* holder) {
    const Option* option = static_cast<const Option*>(holder);
    std::string result;
    if (option && option->twoTextFn) {
        result = option->twoTextFn(SafeString(first), SafeString(second), option->keptUserData);
    }
    return NewBackupBuffer(result);
}

template <class Option>
void BackupTrampolines<Option>::Progress(int first, float progress, void* holder) {
    const Option* option = static_cast<const Option*>(holder);
    if (option && option->progressFn) {
        option->progressFn(first, progress, option->keptUserData);
    }
}

template <class Option>
void BackupTrampolines<Option>::State(int first, int state, void* holder) {
    const Option* option = static_cast<const Option*>(holder);
    // Without a holder there is nothing to call and nothing to delete.
    if (!option) {
        return;
    }
    if (option->stateFn) {
        option->stateFn(first, state, option->keptUserData);
    }
    // The runtime calls nothing of this operation after a final state.
    if (state >= kFinalState) {
        // This destroys the heap copy the binding filled, so later calls with this holder would
        // read freed memory. For example, state 4 leaves the copy alive, while states 5 and 6
        // delete it.
        delete option;
    }
}

// These explicit instantiations match the extern declarations of the header, so the member
// definitions are compiled only here.
template struct BackupTrampolines<MsgLog::BackupExportOption>;
template struct BackupTrampolines<MsgLog::BackupImportOption>;

bool BackupMessageFilter(const char* message, void* holder) {
    const auto* option = static_cast<const MsgLog::BackupExportOption*>(holder);
    if (!option || !option->messageFilter) {
        return false;
    }
    IMMessage record;
    ReadMessageText(SafeString(message), record);
    return option->messageFilter(record, option->keptUserData);
}

char* NewBackupBuffer(const std::string& text) {
    // calloc zeroes every byte, so the extra byte terminates the text: "abc" gives four bytes, the
    // last one 0. On allocation failure null is returned and nothing is copied.
    char* buffer = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (buffer) {
        std::memcpy(buffer, text.data(), text.size());
    }
    return buffer;
}

void ReleaseBackupBuffer(char** buffer) {
    if (buffer && *buffer) {
        // The buffer came from calloc, so it is given back with std::free.
        std::free(*buffer);
        *buffer = nullptr;
    }
}

}  // namespace nim::detail
