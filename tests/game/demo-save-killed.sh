#!/bin/sh
# demo-save-killed.sh GAME DISC WALK WORKDIR: the demo's save cut by a power cut. An
# earlier session leaves its profile and saved game; then the same walk, played from
# another seed so that its saves differ, is killed (strace sends SIGKILL as a system
# call starts) at points through the save: after a file's header, between its 32 KB
# pieces, with a file written whole but not yet committed, and after the last commit.
# Each save file is then the earlier one or the new one, byte for byte, as the order
# of the writes says it must be; nothing is left beside them once a new session has
# started, and that session loads the profile and the saved game (2 puts the pad's
# game back: the bell count reads 1) without a line refusing either.
set -u
[ $# -eq 4 ] || { echo "usage: $0 GAME DISC WALK WORKDIR" >&2; exit 2; }
game=$1 disc=$2 walk=$3 work=$4
command -v strace >/dev/null 2>&1 || { echo "SKIP: no strace"; exit 77; }
strace -f -qq -o /dev/null true 2>/dev/null || { echo "SKIP: strace cannot trace here"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && work=$(cd "$work" && pwd) || exit 2
home=title/00010000/00000001/data

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}

# play LOG NAND SEED INPUT [WRAPPER...]: a session on the flash folder NAND, run under
# the wrapper command when one is given; its output in LOG.log, its code in LOG.code.
play() {
    log=$1 nand=$2 seed=$3 input=$4
    shift 4
    timeout -s KILL $((300 * ${TEST_TIME_SCALE:-1})) "$@" env -u ENGINE_POWER_AFTER_FRAMES -u ENGINE_FRAME_DUMP \
        -u ENGINE_AUDIO_WAV ENGINE_WINDOW=0 ENGINE_AUDIO=0 ENGINE_UNTHROTTLED=1 ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$work/$nand" \
        ENGINE_INPUT_SCRIPT="$input" ENGINE_RANDOM_SEED="$seed" "$game" >"$work/$log.log" 2>&1
    echo $? >"$work/$log.code"
}
code() { cat "$work/$1.code"; }

# The session that checks: A for the safety screen and "Play", 2 once the map has
# started, then power.
cat >"$work/check.input" <<'EOF'
0 0 connect nunchuk
50 0 hold a
52 0 hold
130 0 hold a
132 0 hold
300 0 hold 2
302 0 hold
420 0 power
EOF

play earlier earlier 8 "$walk"
[ "$(code earlier)" = 91 ] || { fail "earlier: exit code $(code earlier)"; exit 1; }
cp -r "$work/earlier" "$work/new"
play new new 7 "$walk"
[ "$(code new)" = 91 ] || { fail "new: exit code $(code new)"; exit 1; }
for f in 00000000.SAV 10000000.SAV; do
    cmp -s "$work/earlier/$home/$f" "$work/new/$home/$f" && { fail "the new session's $f is the earlier one"; exit 1; }
done

# Kill points, with the files each leaves: the system call, its number among those
# of its kind on the two save files and the home folder (the memory-card thread's;
# strace counts each thread's calls on its own), and the generation of the profile
# and of the saved game. The profile is a header and one piece, the saved game a
# header and four pieces, each committed at its close: an fsync of the file written
# beside it, a rename over it and an fsync of the home folder.
points="pwrite64:2:earlier:earlier
pwrite64:4:new:earlier
pwrite64:6:new:earlier
fsync:1:earlier:earlier
rename:2:new:earlier
fsync:4:new:new"

# All at once: each stops at its own system call whatever the others do.
for p in $points; do
    call=${p%%:*} rest=${p#*:}
    name=$call-${rest%%:*}
    cp -r "$work/earlier" "$work/$name"
    at=$work/$name/$home
    play "$name" "$name" 7 "$walk" strace -f -qq -o /dev/null -e trace="$call" \
        -e inject="$call:signal=KILL:when=${rest%%:*}" -P "$at" -P "$at/00000000.SAV" -P "$at/00000000.SAV:new" \
        -P "$at/10000000.SAV" -P "$at/10000000.SAV:new" &
done
wait

for p in $points; do
    call=${p%%:*} rest=${p#*:}
    name=$call-${rest%%:*} rest=${rest#*:}
    # strace answers with the killed program's code, 128 + 9.
    [ "$(code "$name")" = 137 ] || { fail "$name: not killed there (exit code $(code "$name"))"; continue; }
    for f in 00000000.SAV:${rest%%:*} 10000000.SAV:${rest#*:}; do
        file=${f%%:*} want=${f#*:}
        cmp -s "$work/$want/$home/$file" "$work/$name/$home/$file" && continue
        if cmp -s "$work/earlier/$home/$file" "$work/$name/$home/$file"; then got="the earlier one"
        elif cmp -s "$work/new/$home/$file" "$work/$name/$home/$file"; then got="the new one"
        else got="neither ($(wc -c <"$work/$name/$home/$file") bytes)"; fi
        fail "$name: $file is $got, not the $want one"
    done
done

# The checking sessions, all at once too.
for p in $points; do
    call=${p%%:*} rest=${p#*:}
    name=$call-${rest%%:*}
    [ "$(code "$name")" = 137 ] && play "$name-check" "$name" 7 "$work/check.input" &
done
wait
for p in $points; do
    call=${p%%:*} rest=${p#*:}
    name=$call-${rest%%:*}
    [ "$(code "$name")" = 137 ] || continue
    log=$work/$name-check.log
    [ "$(code "$name-check")" = 91 ] || fail "$name: the next session's exit code is $(code "$name-check")"
    ! grep "not loaded" "$log" >&2 || fail "$name: the next session refused a save file"
    [ "$(sed -n 's/^Variable demo\.bells: //p' "$log" | head -n 1)" = 1 ] ||
        fail "$name: the next session's 2 did not put the pad's game back"
    extra=$(ls -A "$work/$name/$home" | grep -vx -e 00000000.SAV -e 10000000.SAV -e banner.bin)
    [ -z "$extra" ] || fail "$name: left beside the saves: $extra"
done
exit $status
