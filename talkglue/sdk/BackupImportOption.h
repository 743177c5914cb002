#pragma once

#include "sdk/MsgLog.h"

namespace nim {

// What the caller asks of a restoration from the server backup; filled like
// MsgLog::BackupExportOption, without option text and message filter.
struct MsgLog::BackupImportOption {
    // The structure the runtime reads, slot by slot in this order.
    struct Block {
        BackupOneTextCb oneText = nullptr;
        BackupTwoTextCb twoText = nullptr;
        BackupProgressCb progress = nullptr;
        BackupStateCb state = nullptr;
        BackupReleaseCb releaseBuffer = nullptr;
        void* userData = nullptr;  // the caller's value; the copy's address once filled
    };

    Block block;
    BackupOneTextFunction oneTextFn;
    BackupTwoTextFunction twoTextFn;
    BackupProgressFunction progressFn;
    BackupStateFunction stateFn;
    bool valid = false;  // set on the binding's copy
    void* keptUserData =
        nullptr;  // the caller's block.userData, kept while the slot holds the copy
};

}  // namespace nim
