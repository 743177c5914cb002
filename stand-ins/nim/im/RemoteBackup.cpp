/*
 * Holds the backup location and, in runs_, at most one running BackupRun per kind, with the slot
 * chosen by the run's kind; one mutex guards all of it. start fills an empty slot and registers
 * the run's deliver under its function name, and finish clears the slot and the registration only
 * while that slot still holds the same run. The reset hook clears the location, abandons every run
 * and unregisters it.
 */
#include "RemoteBackup.h"

RemoteBackup& RemoteBackup::ins() {
    static RemoteBackup* backup = new RemoteBackup;
    return *backup;
}

RemoteBackup::RemoteBackup() {
    StandInRuntime::ins().addReleaseHook([this] { delete this; });
    StandInRuntime::ins().addResetHook([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        location_.clear();
        for (auto& run : runs_) {
            if (run) {
                run->abandon();
                StandInRuntime::ins().registerHandler(run->fn(), nullptr);
                run.reset();
            }
        }
    });
}

void RemoteBackup::setLocation(const std::string& location) {
    std::lock_guard<std::mutex> lock(mutex_);
    location_ = location;
}

std::string RemoteBackup::location() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return location_;
}

// The registration changes under this lock, so that a run that ends on the
// callback thread cannot take away the registration of the next one.
bool RemoteBackup::start(const std::shared_ptr<BackupRun>& run, StandInRuntime::Deliver deliver) {
    std::lock_guard<std::mutex> lock(mutex_);
    // kind() indexes the two-element runs_, so it must be 0 or 1.
    auto& slot = runs_[run->kind()];
    if (slot) {
        return false;
    }
    slot = run;
    StandInRuntime::ins().registerHandler(run->fn(), std::move(deliver));
    return true;
}

std::shared_ptr<BackupRun> RemoteBackup::running(BackupRun::Kind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_[kind];
}

void RemoteBackup::finish(const std::shared_ptr<BackupRun>& run) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = runs_[run->kind()];
    // The comparison keeps a late finish of an old run from clearing a newer run that has since
    // started.
    if (slot == run) {
        slot.reset();
        StandInRuntime::ins().registerHandler(run->fn(), nullptr);
    }
}
