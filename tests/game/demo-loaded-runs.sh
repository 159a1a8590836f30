#!/bin/sh
# demo-loaded-runs.sh PROGRAM DISC WALK WORKDIR [UNTHROTTLED] [BUSY]: plays the demo
# disc with one seed and the demo's walk UNTHROTTLED times (2 by default)
# unthrottled at once on a machine this script loads with BUSY busy loops (by
# default one per processor), so that the host schedules each run's threads
# differently and late. Every dumped frame, both saved games and the recording of
# each run must agree byte for byte with the first run's; the first frames that
# differ are named. (That an unthrottled run is the paced run played faster is
# DemoSaveRunTest's: a paced run on a loaded machine drops frames, as it should.)
set -u
[ $# -ge 4 ] || { echo "usage: $0 PROGRAM DISC WALK WORKDIR [UNTHROTTLED] [BUSY]" >&2; exit 2; }
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
program=$(absolute "$1") disc=$(absolute "$2") walk=$(absolute "$3") work=$4
runs=${5:-2}
# One loop per processor this run may use (nproc follows a taskset): more would slow
# the runs without loading any processor more.
busy=${6:-$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}

power=1050  # presented frames until the power button: past the pad's save and the 2's load
every=15    # the dump keeps every 15th frame
seed=1234
home=title/00010000/00000001/data

rm -rf "$work" && mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)

# run NAME [ENGINE_UNTHROTTLED=1]: the caller's ENGINE_ settings do not reach it.
play() {
    dir=$work/$1
    shift
    mkdir -p "$dir/frames" "$dir/nand"
    (cd "$dir" && exec env -u ENGINE_UNTHROTTLED ENGINE_WINDOW=0 ENGINE_AUDIO=0 "$@" \
        ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$dir/nand" ENGINE_FRAME_DUMP="$dir/frames,$every" \
        ENGINE_AUDIO_WAV="$dir/sound.wav" ENGINE_RANDOM_SEED=$seed ENGINE_INPUT_SCRIPT="$walk" \
        ENGINE_POWER_AFTER_FRAMES=$power timeout -s KILL $((400 * ${TEST_TIME_SCALE:-1})) "$program" /nofps >"$dir/log.txt" 2>&1)
}

loops=
stop_loops() {
    for pid in $loops; do kill "$pid" 2>/dev/null; done
    loops=
}
trap stop_loops EXIT INT TERM
i=0
while [ "$i" -lt "$busy" ]; do
    sh -c 'while :; do :; done' &
    loops="$loops $!"
    i=$((i + 1))
done
pids=
i=1
while [ "$i" -le "$runs" ]; do
    play "fast$i" ENGINE_UNTHROTTLED=1 &
    pids="$pids $!"
    i=$((i + 1))
done
for pid in $pids; do wait "$pid"; done
stop_loops

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}

# differ A B: the dumped frames of run folder B that differ from A's, the first six.
differ() {
    list=
    for f in $(ls "$1/frames" | sort -t- -k2 -n); do
        cmp -s "$1/frames/$f" "$2/frames/$f" || list="$list $f"
    done
    echo "$list" | tr ' ' '\n' | sed '/^$/d' | head -n 6 | tr '\n' ' '
}
saves_differ() {
    for save in 00000000.SAV 10000000.SAV; do
        cmp -s "$1/nand/$home/$save" "$2/nand/$home/$save" || echo "$save "
    done
}

first=$work/fast1
[ -f "$first/frames/frame-$power.png" ] || fail "unthrottled run 1 did not reach the power button's frame $power"
[ -f "$first/nand/$home/10000000.SAV" ] || fail "unthrottled run 1 saved no game"
# The unthrottled runs among themselves: the host's scheduling must not show.
i=2
while [ "$i" -le "$runs" ]; do
    dir=$work/fast$i
    frames=$(differ "$first" "$dir")
    [ -z "$frames" ] || fail "unthrottled run $i differs from run 1 in: $frames"
    saves=$(saves_differ "$first" "$dir")
    [ -z "$saves" ] || fail "unthrottled run $i's saves differ from run 1's: $saves"
    cmp -s "$first/sound.wav" "$dir/sound.wav" || fail "unthrottled run $i's recording differs from run 1's"
    i=$((i + 1))
done
[ $status -eq 0 ] && echo "$runs unthrottled runs beside $busy busy loops: the same frames, saves and sound"
exit $status
