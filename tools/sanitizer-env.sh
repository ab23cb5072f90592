# The environment the sanitized build's tests run in (./build.sh sanitize).
# Source it to run some of them by hand:
#     . tools/sanitizer-env.sh && cd build-sanitize && ctest -R LogPagesTest --output-on-failure

# Allocation stacks are unwound the slow way (fast_unwind_on_malloc=0):
# Debian's Qt libraries have no frame pointers, and the fast unwinder stops at
# the first Qt frame. Whole stacks let the suppressions of
# tools/lsan-suppressions.txt name the Qt functions that make Qt's own
# process-wide allocations, so that what our code leaks (a QObject included)
# is reported. The price: tests that allocate much run ten to twenty times
# slower than with the fast unwinder, which is why the tests' speed bounds
# are reported, not asserted, in this build (test/common/VntSpeedBound.h).
#
# new_delete_type_mismatch=0: that check compares the size a sized delete
# names with the size allocated. Clang 14 (this build's compiler) does not
# emit sized deletes, so our own code never reaches the check; Debian's
# GCC-built Qt does, and Qt Positioning's map flick animation
# (QQuickGeoCoordinateAnimation) frees a 48-byte value as a 32-byte one when
# the map is destroyed, which would end any test that flicked a map.
_vnt_sanitizer_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=0:fast_unwind_on_malloc=0:new_delete_type_mismatch=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$_vnt_sanitizer_top/tools/lsan-suppressions.txt:print_suppressions=0"
# Qt Test's own watchdog ends a test function after 300 s; the sanitized
# functions that start the station again and again need longer (the test
# time-outs are four times longer in this build too).
export QTEST_FUNCTION_TIMEOUT=1200000
unset _vnt_sanitizer_top
