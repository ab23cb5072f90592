#!/bin/sh
# Runs one test class with a home and a temporary folder of its own, made
# fresh for this run and removed when the class is done.
#
#   vnt-run-test.sh <homes-folder> <skips-folder> <class> <program> [arguments...]
#
# The folders are named after this process, so two ctest runs in one build
# folder (or a class run twice at once) never share or wipe each other's
# settings, caches and temporary files. Folders left behind by a run that was
# killed are removed by the next run once their process is gone.
#
# CTest counts a skipped test as passed and shows nothing of it: the skips
# the class reports (Qt Test's and Qt Quick Test's "SKIP   :" lines, with
# function, row and reason) are kept in <skips-folder>/<class>.txt, replaced
# by each run of the class, for build.sh to list at the end of a run.
homes="$1"; skips="$2"; class="$3"; shift 3

mkdir -p "$homes"
for stale in "$homes"/*.run-*; do
    [ -d "$stale" ] || continue
    pid="${stale##*.run-}"
    kill -0 "$pid" 2>/dev/null || rm -rf "$stale"
done

run="$homes/$class.run-$$"
rm -rf "$run"
mkdir -p "$run/home/.config" "$run/home/.cache" "$run/home/.local/share" "$run/tmp" || exit 1

HOME="$run/home"
XDG_CONFIG_HOME="$HOME/.config"
XDG_CACHE_HOME="$HOME/.cache"
XDG_DATA_HOME="$HOME/.local/share"
VNT_TEST_HOME="$HOME"
# A station starting in one test takes the telemetry logs it finds in the
# temporary folder for logs lost by a crash: every class has its own.
TMPDIR="$run/tmp"
# No session bus: libraries that look for one (SDL's joystick start) would
# otherwise fork to autolaunch one under an X server. A fork of the
# threaded program deadlocks now and then in the sanitizers' allocator,
# and a bus it started would outlive the test.
DBUS_SESSION_BUS_ADDRESS="unix:path=$run/no-session-bus"
export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME VNT_TEST_HOME TMPDIR DBUS_SESSION_BUS_ADDRESS

mkdir -p "$skips"
rm -f "$skips/$class.txt"
# The program's standard output passes through to CTest as it comes, and is
# kept for the skips.
mkfifo "$run/stdout" || exit 1
tee "$run/stdout.log" < "$run/stdout" &
tee=$!
"$@" > "$run/stdout" &
child=$!
# CTest ends a test that runs over its time by signalling it: pass that on,
# and still remove the folders.
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
wait "$child"
rc=$?
# wait returns early when a trapped signal arrives: wait for the program itself.
while kill -0 "$child" 2>/dev/null; do
    wait "$child"
    rc=$?
done
wait "$tee"
sed -n "s/^SKIP   : /$class: /p" "$run/stdout.log" > "$skips/$class.txt"
[ -s "$skips/$class.txt" ] || rm -f "$skips/$class.txt"
rm -rf "$run"
exit "$rc"
