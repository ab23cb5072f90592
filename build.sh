#!/usr/bin/env bash
# Aerodesk developer entry point.
#   ./build.sh run    install what is missing, build, and start the station
#   ./build.sh test   install what is missing, build, and run every test
#   ./build.sh build  install what is missing and build only
# BUILD_DIR (default: build) and JOBS (default: all cores) may be set.
set -euo pipefail

cd "$(dirname "$0")"
TOP=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

# ccache shared between checkouts: paths are made relative to the checkout.
export CCACHE_BASEDIR="$TOP"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

install_deps() {
    bash tools/install-deps.sh
}

build() {
    install_deps
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} >/dev/null
    cmake --build "$BUILD_DIR" -j "$JOBS"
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

case "${1:-run}" in
    build)
        build
        ;;
    run)
        build
        shift || true
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            echo "No display found: starting Aerodesk under xvfb-run (a virtual X server)."
            exec xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD_DIR/src/Aerodesk" "$@"
        fi
        exec "$BUILD_DIR/src/Aerodesk" "$@"
        ;;
    test)
        build
        ccache -s 2>/dev/null | grep -Ei "hits|misses" | head -3 || true
        cd "$BUILD_DIR"
        ctest -j "$JOBS" --output-on-failure --timeout 600 -LE benchmark
        cd "$TOP"
        if [ "${CI:-}" = "true" ] || [ -n "${FUZZ_SECONDS:-}" ]; then
            fuzz_parser "${FUZZ_SECONDS:-30}"
        fi
        ;;
    *)
        echo "usage: $0 [run|test|build] [station arguments]" >&2
        exit 2
        ;;
esac
