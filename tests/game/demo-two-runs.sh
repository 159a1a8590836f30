#!/bin/sh
# demo-two-runs.sh PROGRAM DISC WALK CHECKER WORKDIR: plays the demo disc twice at
# once, paced as a player sees it, each run in its own folder with its own flash
# memory, frame dump and recording, both from the same seed and the same walk. Each
# must leave by the power button with a clean exit report (exit-report.sh's checks);
# the two saved games must agree byte for byte past the bytes that hold the play
# time; each run's last frame must show more than one colour and its recording must
# not be silent. Every failed check is said; the first differing offset of the saved
# games among them.
set -u
[ $# -eq 5 ] || { echo "usage: $0 PROGRAM DISC WALK CHECKER WORKDIR" >&2; exit 2; }
# The runs start in their own folders: the paths they are given must hold there.
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
program=$(absolute "$1") disc=$(absolute "$2") walk=$(absolute "$3") checker=$(absolute "$4") work=$5
exit_report=$(cd "$(dirname "$0")/../platform" && pwd)/exit-report.sh

power=1200  # presented frames until the power button; the dump keeps every 30th
seed=1215
# The saved game 0 of profile 0 in the title's home folder of the flash memory.
save=title/00010000/00000001/data/10000000.SAV
# The save file opens with a 32-byte check header whose CRC covers the play time,
# then the saved game's own 72-byte header, whose bytes 16 to 19 hold the play time:
# the rest, region and map names, values and the captured game, must agree.
header=32
played=$((header + 16))

rm -rf "$work" && mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)

# Paced: the caller's unthrottled or window settings do not reach the runs. No
# frame-rate text, so that the frames hold only what the game draws.
play() {
    dir=$work/run$1
    mkdir -p "$dir/frames" "$dir/nand"
    (cd "$dir" && exec env -u ENGINE_UNTHROTTLED ENGINE_WINDOW=0 ENGINE_AUDIO=0 \
        ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$dir/nand" ENGINE_FRAME_DUMP="$dir/frames,30" \
        ENGINE_AUDIO_WAV="$dir/sound.wav" ENGINE_RANDOM_SEED=$seed ENGINE_INPUT_SCRIPT="$walk" \
        ENGINE_POWER_AFTER_FRAMES=$power \
        sh "$exit_report" "$program" /nofps >"$dir/log.txt" 2>&1)
}

play 1 &
pid1=$!
play 2 &
pid2=$!
wait $pid1
code1=$?
wait $pid2
code2=$?

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}

for run in 1 2; do
    dir=$work/run$run
    eval code=\$code$run
    if [ "$code" -ne 0 ]; then
        # The check's message and the program's standard error, without clean pool lines.
        fail "run $run: no clean way out by the power button:"
        grep -v '^Exit report: pool .* refused \[0\]$' "$dir/log.txt" | head -n 40 >&2
    fi
    last=$(ls "$dir/frames" | sed -n 's/^frame-\([0-9][0-9]*\)\.png$/\1/p' | sort -n | tail -n 1)
    if [ "$last" != "$power" ]; then
        fail "run $run: the last dumped frame is '$last', not the power button's $power"
    fi
    if [ -n "$last" ]; then
        "$checker" picture "$dir/frames/frame-$last.png" >&2 || fail "run $run: the last frame is one colour"
    fi
    "$checker" sound "$dir/sound.wav" >&2 || fail "run $run: the recording is silent or unreadable"
    [ -f "$dir/nand/$save" ] || fail "run $run saved no game: no $save in its flash folder"
done

if [ -f "$work/run1/nand/$save" ] && [ -f "$work/run2/nand/$save" ]; then
    a=$work/run1/nand/$save
    b=$work/run2/nand/$save
    "$checker" same "$a" "$b" $header $played >&2 && "$checker" same "$a" "$b" $((played + 4)) >&2 ||
        fail "the two saved games differ"
fi

[ $status -eq 0 ] && echo "two paced runs: same saved game, a coloured last frame, sound"
exit $status
