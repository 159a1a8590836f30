#!/bin/sh
# demo-ends.sh PROGRAM DISC WALK WORKDIR: the ways the demo ends by itself or by the
# player, with its output sent to files. The walk ends by pressing power: the
# program leaves with 91 after its exit report. Ctrl-C (SIGINT) on a run with no
# input but A for the safety screen ends it the same way. Either way the output is
# whole: it ends with the exit report's last line and a line break.
set -u
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM DISC WALK WORKDIR" >&2; exit 2; }
program=$1 disc=$2 walk=$3 work=$4
rm -rf "$work" && mkdir -p "$work/nand1" "$work/nand2" || exit 2

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}
# whole NAME LOG CODE: left by the power button with a complete exit report.
whole() {
    [ "$3" -eq 91 ] || fail "$1: exit code $3, not the power button's 91"
    grep -q '^Exit report: ' "$2" || fail "$1: no exit report"
    last=$(tail -n 1 "$2")
    case $last in
    "Exit report: "*) ;;
    *) fail "$1: the output ends with \"$(printf '%s' "$last" | cut -c1-80)\", not the exit report" ;;
    esac
    [ "$(tail -c 1 "$2" | od -An -c | tr -d ' ')" = '\n' ] || fail "$1: the last line is cut"
}

# The walk as scripts/run.sh plays it, unpaced: nothing presses power but the walk.
env -u ENGINE_POWER_AFTER_FRAMES -u ENGINE_FRAME_DUMP ENGINE_WINDOW=0 ENGINE_AUDIO=0 ENGINE_UNTHROTTLED=1 \
    ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$work/nand1" ENGINE_INPUT_SCRIPT="$walk" ENGINE_RANDOM_SEED=7 \
    timeout -s KILL $((300 * ${TEST_TIME_SCALE:-1})) "$program" >"$work/walk.out" 2>"$work/walk.err"
whole walk "$work/walk.out" $?

# A for the safety screen and for "Play": the game plays on until Ctrl-C. It comes once the
# program presents frames (its 60th is dumped), well past installing its buttons'
# callbacks, and once the first buffer of output has reached the file, so that what
# was still buffered would be lost without the flush; the wait is bounded.
mkdir -p "$work/frames"
printf '0 0 connect nunchuk\n50 0 hold a\n52 0 hold\n130 0 hold a\n132 0 hold\n' >"$work/press-a.txt"
env -u ENGINE_POWER_AFTER_FRAMES ENGINE_WINDOW=0 ENGINE_AUDIO=0 ENGINE_INPUT_SCRIPT="$work/press-a.txt" ENGINE_FRAME_DUMP="$work/frames,60" \
    ENGINE_UNTHROTTLED=1 ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$work/nand2" ENGINE_RANDOM_SEED=7 \
    "$program" >"$work/interrupt.out" 2>"$work/interrupt.err" &
pid=$!
tries=0
while { [ ! -e "$work/frames/frame-60.png" ] || [ "$(wc -c <"$work/interrupt.out")" -lt 4096 ]; } &&
    [ $tries -lt 600 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    tries=$((tries + 1))
done
kill -INT $pid 2>/dev/null
# A run that does not leave within a minute is ended here.
tries=0
while kill -0 $pid 2>/dev/null && [ $tries -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
kill -KILL $pid 2>/dev/null
wait $pid
code=$?
whole interrupt "$work/interrupt.out" $code
exit $status
