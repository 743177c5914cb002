/*
 * Carries out a backup run. step acts on the first key it recognises, report ends the run at state
 * 5 or above, and askOne and askTwo send the caller's text answers through takeText, which gives
 * each buffer back and notes it. current_ carries data from step to step: pack, seal, put for an
 * export, and fetch, open, restore for an import. The location links an export to later imports
 * through RemoteBackup.
 */
#include "BackupRun.h"

#include "JsonKit.h"
#include "MessageStore.h"
#include "RemoteBackup.h"
#include "StandInRuntime.h"

namespace {

using standin::compact;
using standin::parse;
using standin::textOf;

// A C text from a step: null for anything but a string.
const char* textArg(const Json::Value& value) {
    // The pointer lives only as long as the step value, which outlasts the call it is passed to.
    return value.isString() ? value.asCString() : nullptr;
}

Json::Value stepOf(const char* key, const Json::Value& value) {
    Json::Value step(Json::objectValue);
    step[key] = value;
    return step;
}

}  // namespace

BackupRun::BackupRun(Kind kind, std::string fn, Slots slots)
    : kind_(kind), fn_(std::move(fn)), slots_(std::move(slots)) {}

Json::Value BackupRun::defaultSteps(Kind kind) {
    Json::Value steps(Json::arrayValue);
    const bool exporting = kind == kExport;
    steps.append(stepOf("state", kPacking));
    steps.append(stepOf(exporting ? "pack" : "fetch", true));
    steps.append(stepOf("progress", 0.25));
    steps.append(stepOf("state", kSealing));
    steps.append(stepOf(exporting ? "seal" : "open", true));
    steps.append(stepOf("progress", 0.5));
    steps.append(stepOf("state", kMoving));
    steps.append(stepOf(exporting ? "put" : "restore", true));
    steps.append(stepOf("progress", 1.0));
    steps.append(stepOf("state", kDone));
    return steps;
}

void BackupRun::step(const Json::Value& step) {
    // Once ended, every later step does nothing, so a cancel arriving after state 5 makes no call.
    if (ended_ || !step.isObject()) {
        return;
    }
    // The kind is the default: an import passes 1 unless the step gives "first".
    const int first = step.isMember("first") ? step["first"].asInt() : kind_;
    // Keys are tried in this order and only the first found acts: {"state":5,"progress":1} reports
    // the state alone.
    if (step.isMember("state")) {
        report(first, step["state"].asInt());
    } else if (step.isMember("progress")) {
        if (slots_.progress) {
            slots_.progress(first, step["progress"].asFloat(), slots_.userData);
        }
    } else if (step.isMember("one_text")) {
        askOne(textArg(step["one_text"]));
    } else if (step.isMember("two_text")) {
        const Json::Value& texts = step["two_text"];
        askTwo(textArg(texts[0]), textArg(texts[1]));
    } else if (step.isMember("filter")) {
        if (slots_.filter) {
            note(stepOf("filter", slots_.filter(textArg(step["filter"]), slots_.userData)));
        }
    } else if (step.isMember("release_null")) {
        if (slots_.release) {
            // The release function gets a pointer to null; true is noted when it leaves the
            // pointer null.
            char* none = nullptr;
            slots_.release(&none);
            note(stepOf("release_null", none == nullptr));
        }
    } else if (step.isMember("pack")) {
        pack();
    } else if (step.isMember("seal")) {
        current_ = askOne(current_.c_str());
    } else if (step.isMember("put")) {
        const std::string location = askTwo(current_.c_str(), slots_.optionText.c_str());
        // An empty answer, from a null buffer or a missing two-text function, fails the run with
        // state 7.
        if (location.empty()) {
            fail();
        } else {
            RemoteBackup::ins().setLocation(location);
        }
    } else if (step.isMember("fetch")) {
        // The location of the last export; with no export yet it is empty and the import fails.
        current_ = RemoteBackup::ins().location();
        if (current_.empty()) {
            fail();
        } else {
            current_ = askOne(current_.c_str());
        }
    } else if (step.isMember("open")) {
        current_ = askTwo(current_.c_str(), RemoteBackup::ins().location().c_str());
    } else if (step.isMember("restore")) {
        restore();
    }
}

void BackupRun::report(int first, int state) {
    if (slots_.state) {
        slots_.state(first, state, slots_.userData);
    }
    if (state >= kFinal) {
        ended_ = true;
    }
}

std::string BackupRun::askOne(const char* text) {
    // Without a one-text function the answer is empty and nothing is noted.
    return slots_.oneText ? takeText("one_text", slots_.oneText(text, slots_.userData)) : "";
}

std::string BackupRun::askTwo(const char* first, const char* second) {
    return slots_.twoText ? takeText("two_text", slots_.twoText(first, second, slots_.userData))
                          : "";
}

std::string BackupRun::takeText(const char* call, char* buffer) {
    Json::Value answer(Json::objectValue);
    answer[call] = buffer ? Json::Value(buffer) : Json::Value();
    // The text is copied before the release function, which may free the buffer. "cleared" records
    // whether it nulled the pointer; with no release function a non-null buffer reads as not
    // cleared.
    const std::string text = buffer ? buffer : "";
    if (slots_.release) {
        slots_.release(&buffer);
    }
    answer["cleared"] = buffer == nullptr;
    note(answer);
    return text;
}

void BackupRun::note(const Json::Value& answer) const {
    StandInRuntime::ins().noteAnswer(fn_, answer);
}

void BackupRun::pack() {
    Json::Value packed(Json::arrayValue);
    auto& store = MessageStore::ins();
    for (const auto& talkId : store.talkIds()) {
        for (const auto& message : store.session(talkId)) {
            bool leftOut = false;
            if (slots_.filter) {
                // The filter sees each message as compact JSON; true leaves it out, and each
                // verdict is noted in order.
                leftOut = slots_.filter(compact(message).c_str(), slots_.userData);
                note(stepOf("filter", leftOut));
            }
            if (!leftOut) {
                packed.append(message);
            }
        }
    }
    current_ = compact(packed);
}

void BackupRun::restore() {
    const Json::Value packed = parse(current_.c_str());
    // An unreadable pack, or one that is not an array, fails the run.
    if (!packed.isArray()) {
        fail();
        return;
    }
    for (const auto& message : packed) {
        // A message whose client_msg_id is already in the store is skipped, so the same pack
        // restored twice adds nothing more.
        if (MessageStore::ins().find(textOf(message, "client_msg_id")).isNull()) {
            MessageStore::ins().add(message);
        }
    }
}
