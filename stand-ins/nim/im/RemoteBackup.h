#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "BackupRun.h"
#include "StandInRuntime.h"

// The server's side of the message-log backup in the stand-in runtime: where
// the last export was put away, and the export and the import under way, one
// of each at a time. A run under way is registered under the name of the
// function that started it, so that tests can fire further steps at it. A
// test reset forgets everything and ends the runs without a call.
class RemoteBackup {
public:
    static RemoteBackup& ins();

    void setLocation(const std::string& location);
    std::string location() const;

    // Makes run the one under way of its kind and registers deliver for it;
    // false when another of that kind is under way.
    bool start(const std::shared_ptr<BackupRun>& run, StandInRuntime::Deliver deliver);
    // The run under way of a kind, or null.
    std::shared_ptr<BackupRun> running(BackupRun::Kind kind) const;
    // Forgets run, once ended, and its registration.
    void finish(const std::shared_ptr<BackupRun>& run);

private:
    RemoteBackup();

    mutable std::mutex mutex_;
    std::string location_;
    std::shared_ptr<BackupRun> runs_[2];
};
