#pragma once

#include <string>

#include "sdk/MsgLog.h"

namespace nim::detail {

// The C functions a backup's block carries, for the record type Option
// (MsgLog::BackupExportOption or MsgLog::BackupImportOption). `holder` is the
// binding's copy of the caller's record; the runtime calls these on its own
// threads until it reports a final state, at which the copy is destroyed.
// Every user function gets the caller's user data, not the copy's address.
template <class Option>
struct BackupTrampolines {
    // States from here on end the operation.
    static constexpr int kFinalState = 5;

    // The function's answer as a new buffer; an empty function gives an empty text.
    static char* OneText(const char* text, void* holder);
    static char* TwoText(const char* first, const char* second, void* holder);
    static void Progress(int first, float progress, void* holder);
    // Calls the state function, then destroys the copy at a final state.
    static void State(int first, int state, void* holder);
};

extern template struct BackupTrampolines<MsgLog::BackupExportOption>;
extern template struct BackupTrampolines<MsgLog::BackupImportOption>;

// The message filter of an export. A text that is no message reaches the filter
// as a default message; an empty filter answers false.
bool BackupMessageFilter(const char* message, void* holder);

// A text handed to the runtime: a zero-filled heap buffer one byte longer than
// the text, holding its bytes. The runtime gives it back through
// ReleaseBackupBuffer.
char* NewBackupBuffer(const std::string& text);
// Frees *buffer when it is set and clears it; a null pointer is left alone.
void ReleaseBackupBuffer(char** buffer);

}  // namespace nim::detail
