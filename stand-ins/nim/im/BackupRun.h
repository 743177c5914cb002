#pragma once

#include <json/json.h>

#include <atomic>
#include <string>

// One backup of the message log to the server, or one restoration from it, as
// the stand-in runtime carries it out: it keeps what it read from the caller's
// option block and calls those C functions, step by step, on the runtime's
// callback thread until it reports a final state, after which it calls nothing.
//
// The first int of every progress and state call is the kind of the run. The
// caller's functions serve the runtime as follows: an export packs the logged
// messages that the filter does not leave out (a filter answering true leaves
// its message out), has the one-text function seal the pack and the two-text
// function put the sealed pack away (sealed pack, option text) and answer its
// location; an import has the one-text function fetch the sealed pack from the
// location of the last export and the two-text function open it (sealed pack,
// location), then adds the pack's messages to the log. An empty location or an
// unreadable pack fails the run.
class BackupRun {
public:
    enum Kind { kExport = 0, kImport = 1 };
    enum State {
        kPacking = 1,  // fetching, for an import
        kSealing = 2,  // opening, for an import
        kMoving = 3,   // putting away, or restoring
        kFinal = 5,    // this state and every later one ends a run
        kDone = 5,
        kCancelled = 6,
        kFailed = 7,
    };

    using OneTextFn = char* (*)(const char* text, void* userData);
    using TwoTextFn = char* (*)(const char* first, const char* second, void* userData);
    using FilterFn = bool (*)(const char* message, void* userData);
    using ProgressFn = void (*)(int first, float progress, void* userData);
    using StateFn = void (*)(int first, int state, void* userData);
    using ReleaseFn = void (*)(char** buffer);

    // What the runtime read from the option block; an import's has no option
    // text and no filter.
    struct Slots {
        OneTextFn oneText = nullptr;
        TwoTextFn twoText = nullptr;
        std::string optionText;
        ProgressFn progress = nullptr;
        StateFn state = nullptr;
        FilterFn filter = nullptr;
        ReleaseFn release = nullptr;
        void* userData = nullptr;
    };

    // fn: the function that started the run; its name keys the run's
    // registration and the answers noted for tests.
    BackupRun(Kind kind, std::string fn, Slots slots);

    // The runtime's own course for a run of this kind, as steps.
    static Json::Value defaultSteps(Kind kind);

    // Carries out one step, a JSON object naming what to do; "first" overrides
    // the first int of the call. Calls of the caller's functions:
    //   {"state":n} {"progress":f} {"one_text":text|null} {"two_text":[a|null,b|null]}
    //   {"filter":message text|null} {"release_null":true} (the release function
    //   given a null buffer).
    // The runtime's own work: {"pack":true} {"seal":true} {"put":true} (export),
    //   {"fetch":true} {"open":true} {"restore":true} (import).
    // What the caller's functions answered is noted under fn: {"one_text":text,
    // "cleared":bool} (text null for a null buffer; cleared when the release
    // function nulled the pointer), {"two_text":...}, {"filter":bool},
    // {"release_null":bool}. Nothing happens once the run has ended.
    void step(const Json::Value& step);

    Kind kind() const { return kind_; }
    const std::string& fn() const { return fn_; }
    bool ended() const { return ended_; }
    // Ends the run without a call (a test reset).
    void abandon() { ended_ = true; }

private:
    void report(int first, int state);
    void fail() { report(kind_, kFailed); }
    // The caller's answer, its buffer given back through the release function.
    std::string askOne(const char* text);
    std::string askTwo(const char* first, const char* second);
    std::string takeText(const char* call, char* buffer);
    void note(const Json::Value& answer) const;
    void pack();
    void restore();

    const Kind kind_;
    const std::string fn_;
    const Slots slots_;
    std::string current_;  // what is on its way: pack, sealed pack, location...
    std::atomic<bool> ended_{false};
};
