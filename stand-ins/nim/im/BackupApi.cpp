// The message-log backup functions of the stand-in IM runtime. The caller
// describes an operation in an option block of C functions and user data; the
// runtime reads the block when asked and then drives the operation through
// those functions on its callback thread, progress and states first, a final
// state (5 or more) last (see BackupRun for the course of a run). One export
// and one import may be under way at a time.
//
// Tests steer a run through the control interface: a scripted "result" false
// makes the runtime refuse the request; scripted "replies" replace the
// runtime's own course, each reply's "json" one step of BackupRun::step
// ("replies":[] leaves the run waiting); fire(<function name>, reply) makes a
// run under way take one more step. The cancel functions end the run under way
// with state 6. What the caller's functions answered is noted under the name of
// the function that started the run.
#include <memory>
#include <vector>

#include "BackupRun.h"
#include "JsonKit.h"
#include "NimExport.h"
#include "RemoteBackup.h"
#include "StandInRuntime.h"

namespace {

using standin::compact;
using standin::parse;

// The option blocks as the runtime reads them: pointer-sized slots in order.
struct ExportOptionBlock {
    BackupRun::OneTextFn oneText;
    BackupRun::TwoTextFn twoText;
    const char* optionText;
    BackupRun::ProgressFn progress;
    BackupRun::StateFn state;
    BackupRun::FilterFn filter;
    BackupRun::ReleaseFn release;
    void* userData;
};

struct ImportOptionBlock {
    BackupRun::OneTextFn oneText;
    BackupRun::TwoTextFn twoText;
    BackupRun::ProgressFn progress;
    BackupRun::StateFn state;
    BackupRun::ReleaseFn release;
    void* userData;
};

const char* const kExport = "nim_export_backup_to_remote";
const char* const kImport = "nim_import_backup_from_remote";
// The runtime's own course takes this long a step, time enough to cancel it.
constexpr int kStepDelayMs = 2;

void advance(const std::shared_ptr<BackupRun>& run, const Json::Value& step) {
    run->step(step);
    if (run->ended()) {
        RemoteBackup::ins().finish(run);
    }
}

bool startRun(BackupRun::Kind kind, const char* fn, const BackupRun::Slots& slots) {
    auto& rt = StandInRuntime::ins();
    if (!rt.result(fn, true).asBool()) {
        return false;
    }
    auto run = std::make_shared<BackupRun>(kind, fn, slots);
    StandInRuntime::Deliver deliver = [run](const Reply& r) { advance(run, parse(r.jsonText())); };
    if (!RemoteBackup::ins().start(run, deliver)) {
        return false;
    }
    std::vector<Reply> course;
    for (const auto& step : BackupRun::defaultSteps(kind)) {
        course.push_back(Reply::of(200, compact(step), kStepDelayMs));
    }
    rt.answer(fn, course, deliver);
    return true;
}

void cancelRun(BackupRun::Kind kind) {
    if (auto run = RemoteBackup::ins().running(kind)) {
        Json::Value step(Json::objectValue);
        step["state"] = BackupRun::kCancelled;
        StandInRuntime::ins().post([run, step] { advance(run, step); });
    }
}

}  // namespace

NIM_EXPORT bool nim_export_backup_to_remote(const ExportOptionBlock* option) {
    auto& rt = StandInRuntime::ins();
    if (!option) {
        rt.record(kExport, Args().addr(option));
        return false;
    }
    rt.record(kExport, Args()
                           .addr(option->oneText)
                           .addr(option->twoText)
                           .text(option->optionText)
                           .addr(option->progress)
                           .addr(option->state)
                           .addr(option->filter)
                           .addr(option->release)
                           .addr(option->userData));
    BackupRun::Slots slots;
    slots.oneText = option->oneText;
    slots.twoText = option->twoText;
    slots.optionText = standin::safe(option->optionText);
    slots.progress = option->progress;
    slots.state = option->state;
    slots.filter = option->filter;
    slots.release = option->release;
    slots.userData = option->userData;
    return startRun(BackupRun::kExport, kExport, slots);
}

NIM_EXPORT bool nim_import_backup_from_remote(const ImportOptionBlock* option) {
    auto& rt = StandInRuntime::ins();
    if (!option) {
        rt.record(kImport, Args().addr(option));
        return false;
    }
    rt.record(kImport, Args()
                           .addr(option->oneText)
                           .addr(option->twoText)
                           .addr(option->progress)
                           .addr(option->state)
                           .addr(option->release)
                           .addr(option->userData));
    BackupRun::Slots slots;
    slots.oneText = option->oneText;
    slots.twoText = option->twoText;
    slots.progress = option->progress;
    slots.state = option->state;
    slots.release = option->release;
    slots.userData = option->userData;
    return startRun(BackupRun::kImport, kImport, slots);
}

NIM_EXPORT void nim_cancel_export_backup_to_remote() {
    StandInRuntime::ins().record("nim_cancel_export_backup_to_remote", Args());
    cancelRun(BackupRun::kExport);
}

NIM_EXPORT void nim_cancel_import_backup_from_remote() {
    StandInRuntime::ins().record("nim_cancel_import_backup_from_remote", Args());
    cancelRun(BackupRun::kImport);
}
