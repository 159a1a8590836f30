#!/bin/sh
# demo-save-fails.sh GAME DISC WALK WORKDIR: the demo's walk over a flash folder whose
# saved game cannot be written: read-only, a folder in its place, or a host out of room
# (a file-size limit standing for a full disk). The pad's save is tried once: one line
# names the file and why, the creature is called once (the bell count goes 1, 2, 3 as
# on a good walk), the earlier saved game is left as it was, and the 2 button still
# loads it (the count goes back to 1). With a folder there is nothing to load: the 2
# is refused with one line and the count stays at 3.
set -u
[ $# -eq 4 ] || { echo "usage: $0 GAME DISC WALK WORKDIR" >&2; exit 2; }
game=$1 disc=$2 walk=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 2
home=title/00010000/00000001/data

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}

# play NAME: one walk on the flash folder NAME, its output in NAME.log, its code in
# NAME.code. The caller may limit it first (ulimit).
play() {
    env -u ENGINE_POWER_AFTER_FRAMES -u ENGINE_FRAME_DUMP -u ENGINE_AUDIO_WAV ENGINE_WINDOW=0 ENGINE_AUDIO=0 ENGINE_UNTHROTTLED=1 \
        ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$work/$1" ENGINE_INPUT_SCRIPT="$walk" ENGINE_RANDOM_SEED=7 \
        timeout -s KILL $((120 * ${TEST_TIME_SCALE:-1})) "$game" >"$work/$1.log" 2>&1
    echo $? >"$work/$1.code"
}
bells() { sed -n 's/^Variable demo\.bells: //p' "$work/$1.log" | tr '\n' ' '; }
lines() { grep -c "$2" "$work/$1.log"; }

# An earlier session leaves a good profile and saved game.
play earlier
[ "$(cat "$work/earlier.code")" = 91 ] || { fail "earlier: exit code $(cat "$work/earlier.code")"; exit 1; }
saved=$work/earlier/$home/10000000.SAV
[ -s "$saved" ] || { fail "earlier: no saved game"; exit 1; }

cp -r "$work/earlier" "$work/readonly" && chmod a-w "$work/readonly/$home/10000000.SAV"
mkdir -p "$work/folder/$home/10000000.SAV"
cp -r "$work/earlier" "$work/full"
# The three at once. A write past the limit fails with "file too large" (its signal
# ignored); 64 blocks (32 or 64 KB, by the shell's block) hold the profile and the
# banner but not the saved game.
play readonly &
play folder &
(trap '' XFSZ; ulimit -f 64 && play full) &
wait

file="Flash \[/$home/10000000.SAV\]"
for run in readonly:"not writable (result -1)" folder:"cannot be made or written (result -8)" \
           full:"no room left (result -9)"; do
    name=${run%%:*} why=${run#*:}
    [ "$(cat "$work/$name.code")" = 91 ] || fail "$name: exit code $(cat "$work/$name.code"), not the power button's 91"
    n=$(lines "$name" "^Flash \[")
    [ "$n" = 1 ] || fail "$name: $n lines name a flash file, not one"
    grep -qx "$file: $why" "$work/$name.log" || fail "$name: no line \"$file: $why\""
    # Nothing beside the files: a write that failed left nothing behind.
    extra=$(ls -A "$work/$name/$home" | grep -vx -e 00000000.SAV -e 10000000.SAV -e banner.bin)
    [ -z "$extra" ] || fail "$name: left beside the saves: $extra"
done
for name in readonly full; do
    [ "$(bells $name)" = "1 2 3 1 " ] || fail "$name: the bell count went $(bells $name), not 1 2 3 1"
    cmp -s "$saved" "$work/$name/$home/10000000.SAV" || fail "$name: the earlier saved game changed"
    [ "$(lines $name "not loaded")" = 0 ] || fail "$name: the earlier saved game was refused"
done
[ "$(bells folder)" = "1 2 3 " ] || fail "folder: the bell count went $(bells folder), not 1 2 3"
n=$(lines folder "^Save file \[/$home/10000000.SAV\] not loaded: it cannot be opened$")
[ "$n" = 1 ] || fail "folder: $n lines refuse the load, not one"
[ -d "$work/folder/$home/10000000.SAV" ] || fail "folder: the folder is gone"
if [ $status -ne 0 ]; then
    for name in readonly folder full; do echo "--- $name" >&2; grep -e "^Flash" -e "^Variable" -e "not loaded" "$work/$name.log" >&2; done
fi
exit $status
