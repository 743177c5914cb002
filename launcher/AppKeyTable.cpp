/*
 * Keeps each environment's application key as a fixed row of characters and returns the row at the
 * given index as text.
 */
#include "AppKeyTable.h"

const char AppKeyTable::kKeys[kRows][kRowSize] = {
    "c07d3e1a92b84f56d1e0a7c39b25f468",
    // The two test environments share one application.
    "4be1f0829d7c35a6e8f1b20c9d4a7e53",
    "4be1f0829d7c35a6e8f1b20c9d4a7e53",
};

QString AppKeyTable::key(int env) {
    if (env < 0 || env >= kRows) {
        return QString();
    }
    // The row is read up to its terminating NUL, so the unused rest of its 64 characters never
    // enters the key.
    return QString::fromLatin1(kKeys[env]);
}
