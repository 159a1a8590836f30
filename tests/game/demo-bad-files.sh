#!/bin/sh
# demo-bad-files.sh GAME GAME-RELEASE DISC WORKDIR: the demo disc with one bad file at
# a time. The development program names the file and why on one line before it stops
# (the game file cut short, or damaged with the block's type; a flash memory whose
# folder cannot be made) or goes on (an input script's bad lines, each named with its
# number while the other lines still play). The release program stops and goes on the
# same way and names nothing. Maps and regions that cannot be read: demo-unreadable.sh.
set -u
[ $# -eq 4 ] || { echo "usage: $0 GAME GAME-RELEASE DISC WORKDIR" >&2; exit 2; }
game=$1 release=$2 disc=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 2

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}

# The walk's first steps: a nunchuk, A for the safety screen, A for the title's "Play"
# (the map loads), then power.
cat >"$work/input.txt" <<'EOF'
0 0 connect nunchuk
50 0 hold a
52 0 hold
130 0 hold a
132 0 hold
240 0 power
EOF

# copy NAME: a fresh copy of the disc.
copy() {
    rm -rf "$work/$1" && cp -r "$disc" "$work/$1"
}
# play PROGRAM NAME DISC [NAND [INPUT]]: one run's output in NAME.out/.err, its code in $code.
play() {
    env -u ENGINE_POWER_AFTER_FRAMES -u ENGINE_FRAME_DUMP ENGINE_WINDOW=0 ENGINE_AUDIO=0 ENGINE_UNTHROTTLED=1 \
        ENGINE_DISC_DIR="$3" ENGINE_NAND_DIR="${4:-$work/$2.nand}" ENGINE_INPUT_SCRIPT="${5:-$work/input.txt}" \
        ENGINE_RANDOM_SEED=7 timeout -s KILL $((120 * ${TEST_TIME_SCALE:-1})) "$1" >"$work/$2.out" 2>"$work/$2.err"
    code=$?
}
# says NAME PATTERN: the run's output has a line matching PATTERN (grep -E).
says() {
    grep -Eq "$2" "$work/$1.out" "$work/$1.err" || fail "$1: no line matching \"$2\""
}
silent() {
    ! grep -Eq "$2" "$work/$1.out" "$work/$1.err" || fail "$1: the release program says \"$2\""
}

gamefile=/Games/0000000100000001.gam

# The game file cut in half: the load stops the program; the line comes first.
copy cut
size=$(wc -c <"$disc$gamefile")
head -c $((size / 2)) "$disc$gamefile" >"$work/cut$gamefile"
for p in game release; do
    eval program=\$$p
    play "$program" cut-$p "$work/cut"
    [ $code -eq 134 ] || fail "cut-$p: exit code $code, not the fatal stop's 134"
    says cut-$p 'OSPanic: gcGame\(1448\): veHalt'
done
says cut-game "^Load \[$gamefile\]: cut short: a block of gcGame runs past the end \($((size / 2)) bytes\)$"
silent cut-release 'Load \['

# Twenty bytes of the game file's first block overwritten (its frame and first fields).
copy flipped
printf '\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377' |
    dd of="$work/flipped$gamefile" bs=1 seek=8 conv=notrunc 2>/dev/null || fail "cannot damage the game file"
play "$game" flipped "$work/flipped"
[ $code -eq 134 ] || fail "flipped: exit code $code, not 134"
says flipped "^Load \[$gamefile\]: damaged: a block of gcGame does not hold together \(byte [0-9]+ of $size\)$"

# A flash memory whose folder cannot be made (its place is a file): named as start-up
# stops there.
: >"$work/notafolder"
for p in game release; do
    eval program=\$$p
    play "$program" noflash-$p "$disc" "$work/notafolder/nand"
    [ $code -eq 255 ] || fail "noflash-$p: exit code $code, not main's -1"
done
says noflash-game '^Flash \[home folder\]: cannot be made or written \(result -128\)$'
silent noflash-release 'Flash \['

# An input script with two bad lines: each named with its number; the others play (the
# safety screen's A and the power press at the end).
cat >"$work/bad-input.txt" <<'EOF'
0 0 connect nunchuk
# a comment
1 0 jump
50 0 hold a
52 0 hold
10 0 hold b
240 0 power
EOF
play "$game" badinput "$disc" "" "$work/bad-input.txt"
[ $code -eq 91 ] || fail "badinput: exit code $code, not the power press's 91"
says badinput '^ENGINE_INPUT_SCRIPT: line 3: cannot read "1 0 jump", left out$'
says badinput '^ENGINE_INPUT_SCRIPT: line 6: cannot read "10 0 hold b", left out$'
says badinput 'Start-up \[eSafetyScreen::Show\] ok after \[[0-9]{2}\] frames'
exit $status
