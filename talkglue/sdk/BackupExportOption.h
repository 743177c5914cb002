#pragma once

#include <string>

#include "sdk/MsgLog.h"

namespace nim {

// What the caller asks of a backup to the server. The caller sets the functions
// it wants, the option text and, if it wishes, block.userData; the binding
// fills every other slot of the block in its own copy of the record.
struct MsgLog::BackupExportOption {
    // The structure the runtime reads, slot by slot in this order.
    struct Block {
        BackupOneTextCb oneText = nullptr;
        BackupTwoTextCb twoText = nullptr;
        const char* optionText = nullptr;  // the copy's optionText, zero-terminated
        BackupProgressCb progress = nullptr;
        BackupStateCb state = nullptr;
        BackupMessageFilterCb messageFilter = nullptr;
        BackupReleaseCb releaseBuffer = nullptr;
        void* userData = nullptr;  // the caller's value; the copy's address once filled
    };

    Block block;
    BackupOneTextFunction oneTextFn;
    BackupTwoTextFunction twoTextFn;
    BackupMessageFilter messageFilter;
    BackupProgressFunction progressFn;
    BackupStateFunction stateFn;
    std::string optionText;
    void* keptUserData =
        nullptr;         // the caller's block.userData, kept while the slot holds the copy
    bool valid = false;  // set on the binding's copy
};

}  // namespace nim
