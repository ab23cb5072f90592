#!/bin/sh
# Runs a test program under a virtual X server (xvfb-run), found when the
# test runs rather than when the build is configured, so that a screenshot
# test is always registered and never silently missing.
#
#   vnt-xvfb-run.sh <class> <xvfb-run arguments and program...>
#
# Without xvfb-run the class is skipped with the reason (listed with the
# run's other skips), or, under CI=true, where tools/install-deps.sh installs
# it, fails with it.
class="$1"; shift
if ! command -v xvfb-run >/dev/null 2>&1; then
    reason="xvfb-run is not installed (Debian package xvfb): the class is not run under an X server"
    if [ "${CI:-}" = "true" ]; then
        echo "FAIL!  : $class peer missing under CI=true: $reason"
        exit 1
    fi
    echo "SKIP   : $class $reason"
    exit 0
fi
exec xvfb-run "$@"
