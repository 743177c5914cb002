# The sanitizers' settings for running the suite of a sanitizer build.
# Sourced by scripts/test.
# The crash-dump tests fault on purpose and need their own signal handler to
# run, so the address sanitizer leaves those signals alone.
export ASAN_OPTIONS="handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:detect_stack_use_after_return=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0"
