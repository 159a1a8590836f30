#!/bin/sh
# demo-signals.sh PROGRAM DISC WALK WORKDIR: the host's other ways of stopping the
# demo end it as Ctrl-C does. SIGTERM (kill, a service manager) and SIGHUP (the
# terminal going) each end a playing run with code 91 after its exit report, the
# output to a file whole. A file-size limit (ulimit -f) smaller than the saved game
# makes the save's write fail as a full disk would: the walk plays on to its power
# press, and the program leaves with its exit report, its output whole.
set -u
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM DISC WALK WORKDIR" >&2; exit 2; }
program=$1 disc=$2 walk=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 2

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}
# whole NAME LOG CODE: left by the power button with a complete exit report.
whole() {
    [ "$3" -eq 91 ] || fail "$1: exit code $3, not the power button's 91"
    grep -q '^Exit report: refused allocations \[' "$2" || fail "$1: no whole exit report"
    last=$(tail -n 1 "$2")
    case $last in
    "Exit report: "*) ;;
    *) fail "$1: the output ends with \"$(printf '%s' "$last" | cut -c1-80)\", not the exit report" ;;
    esac
    [ "$(tail -c 1 "$2" | od -An -c | tr -d ' ')" = '\n' ] || fail "$1: the last line is cut"
}

# A for the safety screen and for "Play": the game plays on until the signal. It comes
# once the program presents frames (its 60th is dumped), well past installing its
# buttons' callbacks, and once the first buffer of output has reached the file, so
# that what was still buffered would be lost if the signal ended the process; the
# waits are bounded.
printf '0 0 connect nunchuk\n50 0 hold a\n52 0 hold\n130 0 hold a\n132 0 hold\n' >"$work/press-a.txt"
for sig in TERM HUP; do
    mkdir -p "$work/$sig/nand" "$work/$sig/frames"
    env -u ENGINE_POWER_AFTER_FRAMES ENGINE_WINDOW=0 ENGINE_AUDIO=0 ENGINE_INPUT_SCRIPT="$work/press-a.txt" \
        ENGINE_FRAME_DUMP="$work/$sig/frames,60" ENGINE_UNTHROTTLED=1 ENGINE_DISC_DIR="$disc" \
        ENGINE_NAND_DIR="$work/$sig/nand" ENGINE_RANDOM_SEED=7 \
        "$program" >"$work/$sig.out" 2>"$work/$sig.err" &
    pid=$!
    tries=0
    while { [ ! -e "$work/$sig/frames/frame-60.png" ] || [ "$(wc -c <"$work/$sig.out")" -lt 4096 ]; } &&
        [ $tries -lt 600 ] && kill -0 $pid 2>/dev/null; do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill -$sig $pid 2>/dev/null
    # A run that does not leave within a minute is ended here.
    tries=0
    while kill -0 $pid 2>/dev/null && [ $tries -lt 600 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill -KILL $pid 2>/dev/null
    wait $pid
    whole "SIG$sig" "$work/$sig.out" $?
done

# The walk under a file-size limit of 100 blocks (at most 100 KiB, below the walk's
# saved game of about 112 KiB, above its output of about 8 KiB).
mkdir -p "$work/limit/nand"
(
    ulimit -f 100 || exit 2
    exec env -u ENGINE_POWER_AFTER_FRAMES -u ENGINE_FRAME_DUMP ENGINE_WINDOW=0 ENGINE_AUDIO=0 ENGINE_UNTHROTTLED=1 \
        ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$work/limit/nand" ENGINE_INPUT_SCRIPT="$walk" ENGINE_RANDOM_SEED=7 \
        timeout -s KILL $((300 * ${TEST_TIME_SCALE:-1})) "$program" >"$work/limit.out" 2>"$work/limit.err"
)
whole "file-size limit" "$work/limit.out" $?
exit $status
