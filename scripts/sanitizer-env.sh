# Sourced by the scripts that run sanitized programs: stop at the first report, with stacks.
SANITIZER_SUPPRESSIONS="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/sanitizers"
# intercept_tls_get_addr=0: this runtime misreads some dynamic TLS blocks of glibc 2.36 (a block
# "at 0x872" several GB long) and the leak checker then crashes at exit ("Tracer caught signal 11").
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$SANITIZER_SUPPRESSIONS/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SANITIZER_SUPPRESSIONS/tsan.supp"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}"
