#!/bin/sh
# attract-mode.sh PROGRAM DISC WORKDIR: the input script as an attract mode, in a window
# on a virtual X server. A script that presses power at its frame 45 ends a paced run
# there when no one touches anything; a key sent to the window at frame 5 takes
# controller 0 from the script (said on one line), its power press with it, and the
# run goes on to ENGINE_POWER_AFTER_FRAMES. Without a script the window prints the
# controls and there is nothing to take over. Exits 77 (skipped) without xvfb-run or
# xdotool.
set -u
[ $# -eq 3 ] || { echo "usage: $0 PROGRAM DISC WORKDIR" >&2; exit 2; }
program=$1 disc=$2 work=$3
for tool in xvfb-run xdotool; do
    command -v $tool >/dev/null 2>&1 || { echo "SKIP: no $tool (packages xvfb and xdotool)"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)
printf '0 0 connect nunchuk\n0 0 stick 0 1\n45 0 power\n' >"$work/input.txt"

# On the display, the three runs at once (paced): the game in each folder, a key to the
# window of the first once its frame 5 is dumped; each exit code in its $dir/code.
cat >"$work/on-display.sh" <<'EOS'
#!/bin/sh
program=$1 disc=$2 work=$3
start() {
    dir=$work/$1
    mkdir -p "$dir/frames" "$dir/nand"
    env ENGINE_WINDOW=1 ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$dir/nand" ENGINE_INPUT_SCRIPT="$2" \
        ENGINE_FRAME_DUMP="$dir/frames,5" ENGINE_POWER_AFTER_FRAMES=75 ENGINE_RANDOM_SEED=5 \
        "$program" /nofps >"$dir/log.txt" 2>&1
    echo $? >"$dir/code"
}
start touched "$work/input.txt" &
touched=$!
start alone "$work/input.txt" &
alone=$!
start live "" &
live=$!
n=0
while [ ! -f "$work/touched/frames/frame-5.png" ] && [ $n -lt 400 ] && kill -0 $touched 2>/dev/null; do
    sleep 0.05
    n=$((n + 1))
done
# The window is the one of the program the subshell started.
pid=$(pgrep -P $touched)
xdotool search --sync --all --pid "$pid" --name '^engine$' windowfocus --sync key Right 2>"$work/xdotool.txt"
wait $touched $alone $live
EOS

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}
taken="Input: controller 0 is yours from now on; the input script's lines for it stop"

timeout -s KILL $((60 * ${TEST_TIME_SCALE:-1})) xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" \
    sh "$work/on-display.sh" "$program" "$disc" "$work" >"$work/xvfb.txt" 2>&1
for name in touched alone live; do
    dir=$work/$name
    code=$(cat "$dir/code" 2>/dev/null || echo none)
    [ "$code" = 91 ] || { fail "$name: exit code $code, not the power button's 91"; tail -n 20 "$dir/log.txt" >&2; }
    grep -q '^Controls (controller 0, a remote with a Nunchuk)' "$dir/log.txt" || fail "$name: the controls were not printed"
    takes=$(grep -cxF "$taken" "$dir/log.txt")
    case $name in
    touched)
        [ "$takes" = 1 ] || fail "touched: the take-over was said $takes times, not once"
        [ -f "$dir/frames/frame-70.png" ] || fail "touched: the script's power press still ended the run"
        ;;
    alone)
        [ "$takes" = 0 ] || fail "alone: a take-over without a touch"
        [ ! -f "$dir/frames/frame-60.png" ] || fail "alone: the script's power press did not end the run"
        ;;
    live)
        [ "$takes" = 0 ] || fail "live: a take-over without a script"
        [ -f "$dir/frames/frame-70.png" ] || fail "live: the run ended early"
        ;;
    esac
done
[ $status -eq 0 ] && echo "a key takes controller 0 and the power press from the script; the script plays on untouched"
exit $status
