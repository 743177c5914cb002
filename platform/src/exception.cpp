#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/windows.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> currentFilter{nullptr};
std::atomic<bool> handlersInstalled{false};
// The thread inside the filter, 0 when none is.
std::atomic<long> filteringThread{0};
// A filter runs inside a signal handler, where a lock the failing code held
// can stop it for good; past this it is cut short and the process ends.
constexpr unsigned kFilterSeconds = 5;

// Big enough for a filter that formats paths and opens a file.
alignas(16) char alternateStack[256 * 1024];

DWORD exceptionCodeOf(int signal, int code) {
    switch (signal) {
        case SIGSEGV:
            return EXCEPTION_ACCESS_VIOLATION;
        case SIGBUS:
            return code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
        case SIGILL:
            return code == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV:
                    return EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF:
                    return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV:
                    return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF:
                    return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND:
                    return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES:
                    return EXCEPTION_FLT_INEXACT_RESULT;
                default:
                    return EXCEPTION_FLT_INVALID_OPERATION;
            }
        default:
            return STATUS_FATAL_APP_EXIT;
    }
}

void* instructionOf(void* machineContext) {
    if (!machineContext) {
        return nullptr;
    }
    auto* context = static_cast<ucontext_t*>(machineContext);
#if defined(__x86_64__)
    return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(context->uc_mcontext.pc);
#else
    (void)context;
    return nullptr;
#endif
}

bool faultWasWrite(void* machineContext) {
#if defined(__x86_64__)
    // Bit 1 of the page-fault error code marks a write.
    auto* context = static_cast<ucontext_t*>(machineContext);
    return context && (context->uc_mcontext.gregs[REG_ERR] & 2);
#else
    (void)machineContext;
    return false;
#endif
}

// The signal runs its default course once this handler returns: it was
// blocked while the handler runs, and a fault simply recurs.
void takeDefaultCourse(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void onFatalSignal(int signal, siginfo_t* info, void* machineContext) {
    const long self = syscall(SYS_gettid);
    for (;;) {
        long none = 0;
        if (filteringThread.compare_exchange_strong(none, self)) {
            break;
        }
        if (none == self) {
            // The filter itself failed.
            takeDefaultCourse(signal);
            return;
        }
        // Another thread is in the filter; it usually ends the process.
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }

    LONG verdict = EXCEPTION_CONTINUE_SEARCH;
    if (LPTOP_LEVEL_EXCEPTION_FILTER filter = currentFilter.load()) {
        struct sigaction watchdog {};
        watchdog.sa_handler = SIG_DFL;
        sigemptyset(&watchdog.sa_mask);
        sigaction(SIGALRM, &watchdog, nullptr);
        const unsigned previousAlarm = alarm(kFilterSeconds);
        const int code = info ? info->si_code : 0;
        EXCEPTION_RECORD record{};
        record.ExceptionCode = exceptionCodeOf(signal, code);
        record.ExceptionFlags = signal == SIGABRT ? EXCEPTION_NONCONTINUABLE : 0;
        record.ExceptionAddress = instructionOf(machineContext);
        if (signal == SIGSEGV || signal == SIGBUS) {
            record.NumberParameters = 2;
            record.ExceptionInformation[0] = faultWasWrite(machineContext) ? 1 : 0;
            record.ExceptionInformation[1] =
                reinterpret_cast<ULONG_PTR>(info ? info->si_addr : nullptr);
        }
        CONTEXT context{signal, code, info, machineContext};
        EXCEPTION_POINTERS pointers{&record, &context};
        verdict = filter(&pointers);
        alarm(previousAlarm);
    }
    if (verdict == EXCEPTION_EXECUTE_HANDLER) {
        _exit(128 + signal);
    }
    filteringThread.store(0);
    if (verdict != EXCEPTION_CONTINUE_EXECUTION) {
        takeDefaultCourse(signal);
    }
}

void installHandlers() {
    if (handlersInstalled.exchange(true)) {
        return;
    }
    // Loads the unwinder now: its first use allocates, which a failing
    // process may no longer be able to do.
    void* frame[1];
    backtrace(frame, 1);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    installHandlers();
    return currentFilter.exchange(filter);
}
