#!/bin/sh
# demo-window.sh PROGRAM DISC CHECKER WORKDIR: the demo shown in a window on a virtual X
# server of each depth it offers. The game stands still in the first region (A pressed
# for the safety screen, nothing more), so from frame 200 on every frame is the same
# picture; the window is grabbed with xwd past frame 300 and must show the dumped frame
# pixel for pixel (within one step of the display's channel depth). A palette display
# (depth 8) cannot show the frame's colours: there the program says so on one line and
# plays on without a window. The window opens by default where there is a display (the
# 24-bit run leaves ENGINE_WINDOW unset); without one the program says so on one line
# and plays on. Exits 77 (skipped) without xvfb-run or xwd.
set -u
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM DISC CHECKER WORKDIR" >&2; exit 2; }
program=$1 disc=$2 checker=$3 work=$4
for tool in xvfb-run xwd; do
    command -v $tool >/dev/null 2>&1 || { echo "SKIP: no $tool (packages xvfb and x11-apps)"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)

cat >"$work/input.txt" <<'EOF'
0 0 connect nunchuk
50 0 hold a
52 0 hold
EOF

# Runs on the virtual display: the game until its frame 300 is dumped, the window's
# grab, then Ctrl-C (the power button); the game's exit code in $dir/code.
cat >"$work/on-display.sh" <<'EOF'
#!/bin/sh
program=$1 disc=$2 dir=$3 input=$4 window=$5
env -u ENGINE_POWER_AFTER_FRAMES -u ENGINE_WINDOW ${window:+ENGINE_WINDOW=$window} ENGINE_AUDIO=0 ENGINE_UNTHROTTLED=1 ENGINE_DISC_DIR="$disc" \
    ENGINE_NAND_DIR="$dir/nand" ENGINE_INPUT_SCRIPT="$input" ENGINE_FRAME_DUMP="$dir/frames,100" \
    ENGINE_RANDOM_SEED=5 "$program" /nofps >"$dir/log.txt" 2>&1 &
pid=$!
# At most a minute for 300 frames.
n=0
while [ ! -f "$dir/frames/frame-300.png" ] && [ $n -lt 600 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    n=$((n + 1))
done
xwd -silent -name engine >"$dir/grab.xwd" 2>"$dir/xwd.txt"
kill -INT $pid 2>/dev/null
wait $pid
echo $? >"$dir/code"
EOF

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}

for screen in 24 16 15 "8 -cc 4" 8; do
    name=$(echo "$screen" | tr -d ' -')
    dir=$work/depth$name
    mkdir -p "$dir/frames" "$dir/nand"
    window=1
    [ "$screen" = 24 ] && window=
    timeout -s KILL $((120 * ${TEST_TIME_SCALE:-1})) xvfb-run -a -s "-screen 0 800x600x$screen -nolisten tcp" \
        sh "$work/on-display.sh" "$program" "$disc" "$dir" "$work/input.txt" "$window" >"$dir/xvfb.txt" 2>&1
    code=$(cat "$dir/code" 2>/dev/null || echo none)
    [ "$code" = 91 ] || { fail "depth $screen: exit code $code, not the power button's 91"; head -n 20 "$dir/log.txt" >&2; }
    if [ "$screen" = 8 ]; then
        grep -q '^window: cannot open one (.*); running without a window$' "$dir/log.txt" ||
            fail "depth 8: no line saying the window cannot be opened"
        continue
    fi
    [ -f "$dir/frames/frame-300.png" ] || { fail "depth $screen: frame 300 was not dumped"; continue; }
    "$checker" window "$dir/grab.xwd" "$dir/frames/frame-300.png" >&2 ||
        fail "depth $screen: the window does not show the dumped frame ($(cat "$dir/xwd.txt"))"
done
# No display: one line, and the game plays on to the power button.
mkdir -p "$work/nodisplay/nand"
env -u DISPLAY -u WAYLAND_DISPLAY -u ENGINE_WINDOW ENGINE_AUDIO=0 ENGINE_UNTHROTTLED=1 ENGINE_DISC_DIR="$disc" \
    ENGINE_NAND_DIR="$work/nodisplay/nand" ENGINE_INPUT_SCRIPT="$work/input.txt" ENGINE_POWER_AFTER_FRAMES=100 \
    timeout -s KILL $((120 * ${TEST_TIME_SCALE:-1})) "$program" /nofps >"$work/nodisplay/log.txt" 2>&1
code=$?
[ "$code" = 91 ] || fail "no display: exit code $code, not the power button's 91"
[ "$(grep -c '^window: ' "$work/nodisplay/log.txt")" = 1 ] &&
    grep -qx 'window: no display (DISPLAY and WAYLAND_DISPLAY are not set); running without a window' \
        "$work/nodisplay/log.txt" || fail "no display: not the one line that says so"
[ $status -eq 0 ] && echo "the window shows the dumped frame at depths 24, 16, 15 and 8 (true colour); no display, one line"
exit $status
