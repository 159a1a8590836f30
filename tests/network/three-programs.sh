#!/bin/sh
# three-programs.sh PROGRAM DISC CHECKER WORKDIR: three runs of the demo disc on this
# machine play together over loopback UDP, paced as players see them. The first
# client starts before any host and keeps asking, a try each connection timeout;
# a host (/server) then starts on a free game port (ENGINE_NET_PORT) and a second
# client joins it too. Checked from the logs and the frame dumps: the early client
# says each unanswered try on one line and never gives up, both clients join, every
# program's frames show all three players' boxes side by side, the late client's
# frames lose the early client's box as it walks away (its moves reach the other
# client through the host), and the early client's walk into the bell counts once in
# all three programs (the host judges it; the late client's count comes with the
# host's game state). Every failed check is said;
# the logs stay in WORKDIR.
set -u
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM DISC CHECKER WORKDIR" >&2; exit 2; }
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
program=$(absolute "$1") disc=$(absolute "$2") checker=$(absolute "$3") work=$4
rm -rf "$work" && mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)

# Presented frames until each presses power; the dumps keep every 30th. Each outlasts
# the early client's ring.
early_power=3100
late_power=2400
host_power=2600
every=30
# The early client's walk north from the start into the bell (see two-programs.sh),
# well after it was let in (it starts 10 s or more before the host).
walk_from=2400
walk_frames=203
limit=$((400 * ${TEST_TIME_SCALE:-1}))

# The controller connects, A dismisses the safety screen and chooses "Play"; a walk
# north from the frame given, or none.
input() {
    printf '0 0 connect nunchuk\n50 0 hold a\n52 0 hold\n100 0 hold a\n102 0 hold\n'
    [ -z "$1" ] || printf '%s 0 stick 0 1\n%s 0 stick 0 0\n' "$1" $(($1 + walk_frames))
}
input "" >"$work/still.input"
input $walk_from >"$work/walk.input"

. "$(dirname "$0")/programs.sh"
count() { grep -c "$2" "$work/$1/log.txt" 2>/dev/null; }
asked() {
    n=$(count early '^Network: no host answers at ')
    [ "${n:-0}" -ge 1 ]
}

# A port from the process id. The early client asks at it before the host is there.
port=$((20000 + ($$ + 11) % 20000))
started=$(date +%s)
play early walk $early_power +connect=127.0.0.1
early_pid=$!
waitfor 60 asked || fail "early: did not say that no host answers"
play host still $host_power /server
host_pid=$!
waitfor 120 logged host 'Network: \(hosting\|cannot host\)'
logged host "^Network: hosting on port $port\$" || {
    fail "host: could not host on port $port"
    kill "$early_pid" "$host_pid" 2>/dev/null
    wait
    exit 1
}
hosting=$(date +%s)
play late still $late_power +connect=127.0.0.1
late_pid=$!
wait "$early_pid"
early_code=$?
wait "$late_pid"
late_code=$?
wait "$host_pid"
host_code=$?

for pair in "early $early_code" "late $late_code" "host $host_code"; do
    set -- $pair
    [ "$2" -eq 91 ] || fail "$1: exit code $2, expected 91 (the power button)"
done
logged early 'closed: error 7' && fail "early: gave up on the host (error 7)"
# One line a try, a try each 10 s until the host came up.
tries=$(count early '^Network: no host answers at \[127.0.0.1:'"$port"'\] (try [0-9]*); asking again$')
most=$(((hosting - started) / 10 + 1))
[ "$tries" -ge 1 ] && [ "$tries" -le $most ] ||
    fail "early: $tries lines of unanswered tries in $((hosting - started)) s, expected 1 to $most"
for name in early late; do
    logged $name '^Network: joined as client [12]$' || fail "$name: never joined"
done
[ "$(count host '^Network: client [12] joined$')" = 2 ] || fail "host: did not take two clients"

# Three boxes in a frame: three patches apart, or (seen from one end of the row, where
# the two far boxes touch) the patches beside the program's own box, the one nearest
# the middle of the picture (320 across), hold over one and a half times its pixels.
three_boxes() {
    [ "$(boxes "$1")" = 3 ] && return 0
    "$checker" boxes "$1" | awk '
        /^box / { n++; x[n] = $2; p[n] = $4; total += $4 }
        END {
            if (n < 2) exit 1
            own = 1
            for (i = 2; i <= n; i++) if ((x[i] - 320) ^ 2 < (x[own] - 320) ^ 2) own = i
            exit !((total - p[own]) * 2 > p[own] * 3)
        }'
}
# Every program sees the three boxes in some frame; after that the late client's
# frames lose one, the early client's walking away (the host never moves).
for name in host early late; do
    seen=
    for n in $(frames $name); do
        three_boxes "$work/$name/frames/frame-$n.png" && seen=$n && break
    done
    [ -n "$seen" ] || fail "$name: no frame shows all three players' boxes"
    [ $name = late ] || continue
    gone=
    for n in $(frames late); do
        [ "$n" -gt "${seen:-0}" ] || continue
        three_boxes "$work/late/frames/frame-$n.png" || { gone=$n && break; }
    done
    [ -n "$gone" ] || fail "late: the early client's box never walked away in its frames"
done
# The early client's ring counts once everywhere.
for name in host early late; do
    counts=$(sed -n 's/^Variable demo\.bells: //p' "$work/$name/log.txt" | tr '\n' ' ')
    [ "$counts" = "1 " ] || fail "$name: the bell count went ${counts:-nowhere}, expected 1"
done

[ $status -eq 0 ] || echo "logs and frames in $work" >&2
exit $status
