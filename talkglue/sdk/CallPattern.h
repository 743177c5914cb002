#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "sdk/KeptCopies.h"

// The one way every wrapper of the two runtime bindings reaches its runtime.
//
// A wrapper names the C function, its pointer type and its arguments; the
// pattern resolves the name through the loader's cache (twice, as the runtime's
// own wrappers always did), prints "function [ %s ] not found \n" when it is
// missing and then does nothing, and appends the C callback and the user data
// as the last two arguments. One-shot requests carry a heap copy of the caller's
// function, which the C callback releases after one call; a request whose C
// callback keeps its copy carries one that lives for the whole process, as do
// the holders whose address registrations carry.
namespace nim::detail {

template <class Fn>
struct FunctionTraits;

template <class R, class... P>
struct FunctionTraits<R (*)(P...)> {
    using Result = R;
};

// Runs a one-shot user function and releases its copy, also when it is empty.
template <class F, class... A>
void RunOnce(const void* userData, A&&... args) {
    std::unique_ptr<const F> copy(static_cast<const F*>(userData));
    if (copy && *copy) {
        (*copy)(std::forward<A>(args)...);
    }
}

// Runs a user function whose copy the runtime may call again (the login).
template <class F, class... A>
void RunKept(const void* userData, A&&... args) {
    const F* fn = static_cast<const F*>(userData);
    if (fn && *fn) {
        (*fn)(std::forward<A>(args)...);
    }
}

// Releases a one-shot copy without running it, for callbacks that call their
// user function only when the runtime's answer makes sense.
template <class F>
void Release(const void* userData) {
    delete static_cast<const F*>(userData);
}

// The process-wide holder of one registration kind. Its address is the user
// data of the registration; the runtime's threads read it while the caller may
// overwrite or empty it, so each use takes a copy under a lock.
template <class F>
class Holder {
public:
    void Set(const F& fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = fn;
    }
    void Clear() { Set(F()); }
    F Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return fn_;
    }

private:
    mutable std::mutex mutex_;
    F fn_;
};

// A holder that is never destroyed: runtime threads may call back during exit.
template <class F>
Holder<F>& MakeHolder() {
    return *new Holder<F>;
}

template <class F, class... A>
void RunHeld(const void* userData, A&&... args) {
    if (!userData) {
        return;
    }
    const F fn = static_cast<const Holder<F>*>(userData)->Get();
    if (fn) {
        fn(std::forward<A>(args)...);
    }
}

// What a C callback does with its user data, for trampolines shared by one-shot
// requests, kept requests and registrations: release the copy after one call,
// keep it for further calls, or read the registration holder it points to.
enum class Copy { Once, Kept, Held };

template <Copy C, class F, class... A>
void Run(const void* userData, A&&... args) {
    if constexpr (C == Copy::Once) {
        RunOnce<F>(userData, std::forward<A>(args)...);
    } else if constexpr (C == Copy::Kept) {
        RunKept<F>(userData, std::forward<A>(args)...);
    } else {
        RunHeld<F>(userData, std::forward<A>(args)...);
    }
}

// Asks a registered function for an answer; `fallback` when the user data is
// null or the holder is empty (the runtime's filters take a boolean back).
template <class F, class R, class... A>
R AskHeld(const void* userData, R fallback, A&&... args) {
    if (!userData) {
        return fallback;
    }
    const F fn = static_cast<const Holder<F>*>(userData)->Get();
    if (!fn) {
        return fallback;
    }
    return fn(std::forward<A>(args)...);
}

// Loader: a class with a static Resolve(const std::string&) -> void*.
template <class Loader>
struct CallPattern {
    template <class Fn>
    static Fn Function(const char* name) {
        void* address = Loader::Resolve(name);
        if (address) {
            address = Loader::Resolve(name);
        }
        if (!address) {
            std::printf("function [ %s ] not found \n", name);
        }
        return reinterpret_cast<Fn>(address);
    }

    // A call without a callback; a missing function yields a value-initialised result.
    template <class Fn, class... A>
    static typename FunctionTraits<Fn>::Result Call(const char* name, A... args) {
        Fn fn = Function<Fn>(name);
        if (!fn) {
            return typename FunctionTraits<Fn>::Result();
        }
        return fn(args...);
    }

    // A one-shot request: a heap copy of userFn (none when it is empty) travels as
    // the user data; a missing function releases it at once.
    template <class Fn, class F, class Callback, class... A>
    static typename FunctionTraits<Fn>::Result CallAsync(const char* name, const F& userFn,
                                                         Callback callback, A... args) {
        return CallWithCopy<Fn>(name, userFn, false, callback, args...);
    }

    // A request whose C callback never releases its copy (the runtime may call
    // it again): the copy stays alive for the rest of the process, among the
    // kept copies. A missing function releases it at once.
    template <class Fn, class F, class Callback, class... A>
    static typename FunctionTraits<Fn>::Result CallKept(const char* name, const F& userFn,
                                                        Callback callback, A... args) {
        return CallWithCopy<Fn>(name, userFn, true, callback, args...);
    }

    // A registration: the holder takes userFn (an empty one empties it) and its
    // address travels as the user data.
    template <class Fn, class F, class Callback, class... A>
    static void Register(const char* name, Holder<F>& holder, const F& userFn, Callback callback,
                         A... args) {
        holder.Set(userFn);
        Fn fn = Function<Fn>(name);
        if (fn) {
            fn(args..., callback, static_cast<const void*>(&holder));
        }
    }

private:
    template <class Fn, class F, class Callback, class... A>
    static typename FunctionTraits<Fn>::Result CallWithCopy(const char* name, const F& userFn,
                                                            bool keep, Callback callback,
                                                            A... args) {
        std::unique_ptr<F> copy(userFn ? new F(userFn) : nullptr);
        Fn fn = Function<Fn>(name);
        if (!fn) {
            return typename FunctionTraits<Fn>::Result();
        }
        if (keep) {
            KeptCopies::Add(copy.get());
        }
        return fn(args..., callback, static_cast<const void*>(copy.release()));
    }
};

}  // namespace nim::detail
