#!/bin/sh
# build-id.sh SOURCE_DIR WORKDIR PROGRAM...: the build time that the programs carry
# (their stamp "Mmm dd yyyy hh:mm:ss", and so their build id, the save id and the
# network version) is the source's, never the clock's: the time of the last commit
# (or SOURCE_DATE_EPOCH when the build was given one), so every build of one commit
# carries the same id and takes the other's saves and joins. scripts/source-date.cmake
# gives a tree outside git a fixed time, and SOURCE_DATE_EPOCH wins over both; it
# rewrites its file only when the time changes.
set -u
[ $# -ge 3 ] || { echo "usage: $0 SOURCE_DIR WORKDIR PROGRAM..." >&2; exit 2; }
source=$1 work=$2
shift 2
rm -rf "$work" && mkdir -p "$work" || exit 2

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}
# stamp SECONDS: the compiler's __DATE__ " " __TIME__ for that time, in UTC.
stamp() {
    day=$(date -u -d "@$1" +%d | sed 's/^0/ /')
    printf '%s %s %s\n' "$(LC_ALL=C date -u -d "@$1" +%b)" "$day" "$(date -u -d "@$1" +'%Y %H:%M:%S')"
}

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    epoch=$SOURCE_DATE_EPOCH
else
    epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) || epoch=946728000
fi
expected=$(stamp "$epoch")
for program in "$@"; do
    found=$(strings -a "$program" | grep -E '^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$')
    [ "$found" = "$expected" ] ||
        fail "$(basename "$program") carries the build time \"$found\", not the source's \"$expected\""
done

# The script that gives the time: outside git the fixed 2000-01-01 12:00:00 UTC (build
# id 120001), SOURCE_DATE_EPOCH over everything, the last commit in a work tree.
script=$source/scripts/source-date.cmake
cmake=${CMAKE:-cmake}
mkdir -p "$work/outside"
env -u SOURCE_DATE_EPOCH GIT_CEILING_DIRECTORIES="$work" "$cmake" -DSOURCE_DIR="$work/outside" \
    -DOUTPUT="$work/outside.txt" -P "$script"
[ "$(cat "$work/outside.txt")" = 946728000 ] || fail "outside git: $(cat "$work/outside.txt"), not 946728000"
[ "$(stamp 946728000)" = "Jan  1 2000 12:00:00" ] || fail "the fixed time is not 2000-01-01 12:00:00"
SOURCE_DATE_EPOCH=1234567890 "$cmake" -DSOURCE_DIR="$source" -DOUTPUT="$work/given.txt" -P "$script"
[ "$(cat "$work/given.txt")" = 1234567890 ] || fail "SOURCE_DATE_EPOCH=1234567890 gave $(cat "$work/given.txt")"
if commit=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
    env -u SOURCE_DATE_EPOCH "$cmake" -DSOURCE_DIR="$source" -DOUTPUT="$work/commit.txt" -P "$script"
    [ "$(cat "$work/commit.txt")" = "$commit" ] || fail "in git: $(cat "$work/commit.txt"), not the commit's $commit"
fi
# The same time leaves the file as it was, so the stamp is not compiled again.
touch -d '2001-01-01 00:00:00' "$work/given.txt"
SOURCE_DATE_EPOCH=1234567890 "$cmake" -DSOURCE_DIR="$source" -DOUTPUT="$work/given.txt" -P "$script"
[ "$(date -u -r "$work/given.txt" +%Y)" = 2001 ] || fail "the same time rewrote the file"
SOURCE_DATE_EPOCH=1234567891 "$cmake" -DSOURCE_DIR="$source" -DOUTPUT="$work/given.txt" -P "$script"
[ "$(cat "$work/given.txt")" = 1234567891 ] || fail "a new time did not reach the file"
exit $status
