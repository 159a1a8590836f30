#!/bin/sh
# demo-unreadable.sh GAME GAME-RELEASE DISC CHECKER WORKDIR: the demo disc with its map
# or one of its regions that cannot be read (cut short or missing), played unthrottled
# on a copy of the disc. As with a disc the drive cannot read, the game stops on the
# console's disc-error screen ("The disc could not be read. ...", light text alone in
# the middle of a black frame) and holds there until the power button: the file is
# named once, its load is not tried again, no allocation is refused, and no map frame
# runs while the message is up, so the player cannot fall out of the world. Without a
# start region the map never runs at all; region C fails as the player walks into B's
# north half, and the player stands held where it was. The release program holds the
# same way and names nothing.
set -u
[ $# -eq 5 ] || { echo "usage: $0 GAME GAME-RELEASE DISC CHECKER WORKDIR" >&2; exit 2; }
game=$1 release=$2 disc=$3 checker=$4 work=$5
rm -rf "$work" && mkdir -p "$work" || exit 2

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}

# The walk's first steps: a nunchuk, A for the safety screen, the stick north, A for the
# title's "Play"; the player walks north from the end of the opening cinematic. The
# disc-error screen reads no controllers, so the power button comes from the setting.
cat >"$work/input.txt" <<'EOF'
0 0 connect nunchuk
50 0 hold a
52 0 hold
120 0 stick 0 1
130 0 hold a
132 0 hold
EOF

map=/Maps/DE31000000000001.map
regionA=/Regions/DE31000000000100.rgn
regionB=/Regions/DE31000000000101.rgn
regionC=/Regions/DE31000000000102.rgn

# damage NAME FILE SIZE: a fresh copy of the disc with FILE cut to SIZE bytes, or
# without it for size "gone".
damage() {
    rm -rf "$work/$1" && cp -r "$disc" "$work/$1" || exit 2
    if [ "$3" = gone ]; then
        rm "$work/$1$2" || exit 2
    else
        truncate -s "$3" "$work/$1$2" || exit 2
    fi
}
# play PROGRAM NAME DISC FRAMES: DISC's copy played until the power button after FRAMES
# presented frames, every 50th frame dumped; output in NAME.out/.err.
play() {
    rm -rf "$work/$2.frames" "$work/$2.nand" && mkdir -p "$work/$2.frames" || exit 2
    env ENGINE_WINDOW=0 ENGINE_AUDIO=0 ENGINE_UNTHROTTLED=1 ENGINE_POWER_AFTER_FRAMES="$4" \
        ENGINE_FRAME_DUMP="$work/$2.frames,50" ENGINE_DISC_DIR="$work/$3" ENGINE_NAND_DIR="$work/$2.nand" \
        ENGINE_INPUT_SCRIPT="$work/input.txt" ENGINE_RANDOM_SEED=7 timeout -s KILL $((120 * ${TEST_TIME_SCALE:-1})) "$1" \
        >"$work/$2.out" 2>"$work/$2.err"
    code=$?
    [ $code -eq 91 ] || fail "$2: exit code $code, not the power button's 91"
}
# held NAME FROM TO: the frames dumped from FROM to TO all show the disc-error screen
# (the first that does not is named).
held() {
    f=$2
    while [ "$f" -le "$3" ]; do
        if ! "$checker" text "$work/$1.frames/frame-$f.png" >"$work/$1.check"; then
            fail "$1: frame $f is not the disc-error screen: $(cat "$work/$1.check")"
            return
        fi
        f=$((f + 50))
    done
}
# named NAME FILE FAULT: the development program names FILE once, with FAULT, and no
# other file.
named() {
    lines=$(grep -c '^Load \[' "$work/$1.out")
    [ "$lines" -eq 1 ] || fail "$1: $lines lines name a file that did not load, not 1"
    grep -Eq "^Load \[$2\]: $3\$" "$work/$1.out" || fail "$1: no line \"Load [$2]: $3\""
}
# report NAME LINE: the exit report has this line.
report() {
    grep -Eq "^Exit report: $2" "$work/$1.out" || fail "$1: the exit report has no line \"$2\""
}
# mapframes NAME: the map frames the exit report counts.
mapframes() {
    sed -n 's/^Exit report: map frame update \[\([0-9]*\)\].*/\1/p' "$work/$1.out"
}

# The map cut short, and region A cut short or region B gone (the start regions): the
# screen is up soon after the title's "Play" and the map runs no frame.
damage map $map 10000
damage cutA $regionA 100
damage noB $regionB gone
for name in map cutA noB; do
    play "$game" $name $name 600
    held $name 300 600
    report $name 'map frame update \[0\] frames'
    report $name 'refused allocations \[0\]$'
done
named map $map 'cut short: a block of gcMap runs past the end \(10000 bytes\)'
named cutA $regionA 'cut short: a block of gcRegion runs past the end \(100 bytes\)'
named noB $regionB 'missing'

# Region C cut short: it is asked for as the player walks into B's north half, and the
# screen holds from then on. A run 300 frames longer runs not one map frame more.
damage cutC $regionC 100
play "$game" cutC cutC 900
play "$game" cutC-longer cutC 1200
held cutC 650 900
held cutC-longer 650 1200
for name in cutC cutC-longer; do
    named $name $regionC 'cut short: a block of gcRegion runs past the end \(100 bytes\)'
    report $name 'refused allocations \[0\]$'
done
frames=$(mapframes cutC) longer=$(mapframes cutC-longer)
[ -n "$frames" ] && [ "$frames" -gt 200 ] || fail "cutC: ${frames:-no} map frames before the screen, not a walk into B"
[ "$frames" = "$longer" ] || fail "cutC: $frames map frames, but $longer in the longer run: the map ran on behind the screen"

# The release program holds the same way and names nothing.
play "$release" cutC-release cutC 900
held cutC-release 650 900
! grep -q 'Load \[' "$work/cutC-release.out" "$work/cutC-release.err" || fail "cutC-release: the release program names a file"
exit $status
