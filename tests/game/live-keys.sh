#!/bin/sh
# live-keys.sh TEST_PROGRAM: the demo played from the keyboard in a window on a virtual
# X server (tests/game/gcDemoLiveKeysTest.cpp), keys sent with xdotool. Exits 77
# (skipped) without xvfb-run or xdotool.
set -u
[ $# -eq 1 ] || { echo "usage: $0 TEST_PROGRAM" >&2; exit 2; }
for tool in xvfb-run xdotool; do
    command -v $tool >/dev/null 2>&1 || { echo "SKIP: no $tool (packages xvfb and xdotool)"; exit 77; }
done
LIVE_KEYS_TEST=1 exec timeout -s KILL $((120 * ${TEST_TIME_SCALE:-1})) xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" \
    "$1" --gtest_filter='DemoLiveKeysTest.*'
