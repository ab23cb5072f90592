#!/bin/sh
# Runs a test program under a virtual X server (xvfb-run), found when the
# test runs rather than when the build is configured, so that a screenshot
# test is always registered and never silently missing.
#
#   vnt-xvfb-run.sh <class> <xvfb-run arguments and program...>
#
# Without xvfb-run, or without the X server (Xvfb) or xauth it runs, the
# class is skipped with the reason (listed with the run's other skips), or,
# under CI=true, where tools/install-deps.sh installs them, fails with it.
# xvfb-run alone would fail in its own words, or leave the program to abort
# without a display.
class="$1"; shift
missing=""
for tool in xvfb-run:xvfb Xvfb:xvfb xauth:xauth; do
    if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
        missing="${tool%%:*} is not installed (Debian package ${tool#*:})"
        break
    fi
done
if [ -n "$missing" ]; then
    reason="$missing: the class is not run under an X server"
    if [ "${CI:-}" = "true" ]; then
        echo "FAIL!  : $class peer missing under CI=true: $reason"
        exit 1
    fi
    echo "SKIP   : $class $reason"
    exit 0
fi
exec xvfb-run "$@"
