#!/usr/bin/env bash
# Aerodesk developer entry point.
#   ./build.sh run    install what is missing, build the station only, and start it
#   ./build.sh test   install what is missing, build everything, and run every test
#   ./build.sh build  install what is missing and build everything (tests included)
#   ./build.sh sanitize  build everything with AddressSanitizer and UndefinedBehaviorSanitizer
#                     (clang, folder BUILD_DIR-sanitize) and run every test but the benchmarks
# BUILD_DIR (default: build), JOBS (default: all cores) and TEST_JOBS (tests run at
# once, default: JOBS but at least 8) may be set.
set -euo pipefail

cd "$(dirname "$0")"
TOP=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# Most tests spend their time waiting for a peer, a timer or a window, not
# computing: 8 at once finish a 2-core run in a third of the time of 2 at once,
# and the suite is written to hold on a machine that busy.
TEST_JOBS=${TEST_JOBS:-$(( JOBS > 8 ? JOBS : 8 ))}

# ccache shared between checkouts: paths are made relative to the checkout.
export CCACHE_BASEDIR="$TOP"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

install_deps() {
    bash tools/install-deps.sh
}

# build [target...]: every target when none is named.
build() {
    install_deps
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build "$BUILD_DIR" -j "$JOBS" --target "$@"
    else
        cmake --build "$BUILD_DIR" -j "$JOBS"
    fi
}

# A short run of the MAVLink parser fuzz target (clang with libFuzzer, ASan and
# UBSan). CI runs it; elsewhere set FUZZ_SECONDS to run it.
fuzz_parser() {
    local seconds=$1
    local dir="$BUILD_DIR-fuzz"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build "$dir" -j "$JOBS" --target VntMavlinkFuzzer >/dev/null
    local corpus
    corpus=$(mktemp -d)
    echo "Fuzzing the MAVLink parser for ${seconds} s"
    if ! "$dir/test/comm/mavlink/VntMavlinkFuzzer" "$corpus" -max_total_time="$seconds" \
            -rss_limit_mb=2048 > "$dir/fuzz.log" 2>&1; then
        tail -n 60 "$dir/fuzz.log"
        rm -rf "$corpus"
        return 1
    fi
    tail -n 2 "$dir/fuzz.log"
    rm -rf "$corpus"
}

# ctest over the whole suite but the benchmarks in the build folder $1, with the
# further ctest options that follow. A build that registers no test fails.
# Skipped tests count as passed in ctest's summary: every skip of the run (test
# program, function and row, and the reason) is listed after it, from the
# folder test-skips where cmake/vnt-run-test.sh keeps them.
run_tests() {
    local dir=$1
    shift
    rm -rf "$dir/test-skips"
    local status=0
    (cd "$dir" && ctest --no-tests=error --output-on-failure -LE benchmark "$@") || status=$?
    local skips
    skips=$(cat "$dir"/test-skips/*.txt 2>/dev/null | sort || true)
    if [ -n "$skips" ]; then
        echo
        echo "Skipped ($(printf '%s\n' "$skips" | wc -l)), counted as passed above:"
        printf '%s\n' "$skips"
    else
        echo
        echo "Skipped: none"
    fi
    return "$status"
}

# Everything built with clang's AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of its own; every test but the benchmarks runs and the first
# report ends it. Qt's own process-wide allocations are suppressed by name
# (tools/lsan-suppressions.txt).
sanitize() {
    install_deps
    local dir="$BUILD_DIR-sanitize"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNT_SANITIZE=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build "$dir" -j "$JOBS"
    # ASan, UBSan and LSan options and the watchdog of Qt Test, shared with
    # runs of single tests by hand.
    . tools/sanitizer-env.sh
    run_tests "$dir" -j "$JOBS" --timeout 1200
}

case "${1:-run}" in
    build)
        build
        ;;
    run)
        # The station alone: the test programs are built by "test" and "build".
        build Aerodesk
        shift || true
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            # The first free display from :99 on (as xvfb-run -a picks it), and
            # an authority file at a known place, so that other shells can reach
            # the screen (screenshots).
            server=99
            while [ -e "/tmp/.X${server}-lock" ] || [ -e "/tmp/.X11-unix/X${server}" ]; do
                server=$((server + 1))
            done
            auth="$(cd "$BUILD_DIR" && pwd)/xvfb.auth"
            echo "No display found: starting Aerodesk under xvfb-run (a virtual X server) on display :$server."
            echo "Screenshot: XAUTHORITY=$auth xwd -root -display :$server | convert xwd:- screen.png"
            echo "Stop it with Ctrl-C or SIGTERM: either shuts it down cleanly."
            exec xvfb-run -n "$server" -f "$auth" -s "-screen 0 1920x1080x24" "$BUILD_DIR/src/Aerodesk" "$@"
        fi
        exec "$BUILD_DIR/src/Aerodesk" "$@"
        ;;
    test)
        build
        ccache -s 2>/dev/null | grep -Ei "hits|misses" | head -3 || true
        # The fuzzing runs whatever the tests gave, so that a CI run always
        # reports both; the command fails if either failed.
        tests_status=0
        run_tests "$BUILD_DIR" -j "$TEST_JOBS" --timeout 600 || tests_status=$?
        if [ "${CI:-}" = "true" ] || [ -n "${FUZZ_SECONDS:-}" ]; then
            fuzz_parser "${FUZZ_SECONDS:-30}"
        fi
        exit "$tests_status"
        ;;
    sanitize)
        sanitize
        ;;
    *)
        echo "usage: $0 [run|test|build|sanitize] [station arguments]" >&2
        exit 2
        ;;
esac
