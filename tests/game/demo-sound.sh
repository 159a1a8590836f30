#!/bin/sh
# demo-sound.sh PROGRAM DISC CHECKER WORKDIR: the demo's sound on the host's audio
# device by default, seen through SDL's disk audio driver (the file it writes is what
# the device plays, taken at a device's pace). A paced run that rings the bell: the
# device receives the samples of the run's recording (ENGINE_AUDIO_WAV) in order,
# with silence only before them, after them and in as many gaps as the exit report
# counts underruns, less the frames it counts dropped. An unthrottled run opens no
# device. Exits 77 (skipped) without SDL's library.
#
# The disk driver paces itself by sleeping a fixed time for each block it writes,
# which a busy machine stretches: at a block's own length (16 ms) it falls behind the
# sound, and the output drops its oldest frames to stay within 100 ms of the picture.
# It sleeps 14 ms here instead, so it takes the sound a little faster than it comes
# and runs dry now and then (each gap an underrun); frames are then dropped only when
# the machine holds it up for long.
set -u
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM DISC CHECKER WORKDIR" >&2; exit 2; }
program=$1 disc=$2 checker=$3 work=$4
rm -rf "$work" && mkdir -p "$work/nand" || exit 2

# A to the safety screen and the title, A again over the opening cinematic, the stick
# north all along: the player reaches the bell early; power once it has rung.
cat >"$work/input.txt" <<'INPUT'
0 0 connect nunchuk
0 0 stick 0 1
50 0 hold a
52 0 hold
130 0 hold a
132 0 hold
200 0 hold a
202 0 hold
INPUT

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}
# run NAME [SETTINGS...]: the walk above, the device's file NAME.raw, the recording NAME.wav.
run() {
    name=$1
    shift
    env -u ENGINE_AUDIO -u ENGINE_UNTHROTTLED -u ENGINE_FRAME_DUMP ENGINE_WINDOW=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=14 \
        SDL_DISKAUDIOFILE="$work/$name.raw" ENGINE_AUDIO_WAV="$work/$name.wav" ENGINE_DISC_DIR="$disc" \
        ENGINE_NAND_DIR="$work/nand" ENGINE_INPUT_SCRIPT="$work/input.txt" ENGINE_RANDOM_SEED=7 "$@" \
        timeout -s KILL $((120 * ${TEST_TIME_SCALE:-1})) "$program" /nofps >"$work/$name.log" 2>&1
    code=$?
    [ "$code" = 91 ] || { fail "$name: exit code $code, not the power button's 91"; tail -n 20 "$work/$name.log" >&2; }
}

run paced ENGINE_POWER_AFTER_FRAMES=420
if grep -q '^sound: no SDL library' "$work/paced.log"; then
    echo "SKIP: no SDL library (package libsdl2)"
    exit 77
fi
grep -q '^sound: ' "$work/paced.log" && fail "paced: $(grep '^sound: ' "$work/paced.log")"
line=$(grep '^Exit report: sound output underruns' "$work/paced.log")
underruns=$(printf '%s\n' "$line" | sed -n 's/^Exit report: sound output underruns \[\([0-9]*\)\], late frames dropped \[\([0-9]*\)\]$/\1/p')
dropped=$(printf '%s\n' "$line" | sed -n 's/^Exit report: sound output underruns \[\([0-9]*\)\], late frames dropped \[\([0-9]*\)\]$/\2/p')
if [ -z "$underruns" ] || [ -z "$dropped" ]; then
    fail "paced: no exit report line on the sound output ($line)"
elif [ ! -s "$work/paced.raw" ]; then
    fail "paced: the audio device received nothing"
else
    echo "paced: $line"
    grep -q '^Variable demo.bells: 1$' "$work/paced.log" || fail "paced: the bell did not ring"
    # What was still queued when the device closed (at most 80 ms) is not played.
    "$checker" played "$work/paced.raw" "$work/paced.wav" "$underruns" "$dropped" 3200 || fail "paced: the device's samples"
fi

run unthrottled ENGINE_UNTHROTTLED=1 ENGINE_POWER_AFTER_FRAMES=60
[ -e "$work/unthrottled.raw" ] && fail "unthrottled: the audio device was opened"
grep -q '^Exit report: sound output underruns \[0\], late frames dropped \[0\]$' "$work/unthrottled.log" ||
    fail "unthrottled: no exit report line with no underrun"

[ $status -eq 0 ] && echo "the device plays the recording's samples; an unthrottled run plays none"
exit $status
