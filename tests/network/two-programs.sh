#!/bin/sh
# two-programs.sh PROGRAM DISC CHECKER WORKDIR: two runs of the demo disc on this
# machine play together over loopback UDP, paced as players see them. A host
# (/server) starts on a free game port (ENGINE_NET_PORT); once its frames show its
# own player alone, a client (+connect=127.0.0.1) joins it. Each walks north past the
# bell by its own input script, the client first, and stops short of the trigger that
# streams the far region in. Checked from both logs and both frame dumps: the host
# hosts and takes the client in slot 1, the client joins as client 1; the host's
# frames show the client's box walk away from beside its own, the client's frames
# lose the host's box behind it and get it back once the host has walked too; each
# ring counts once in both programs (the bell count's changes in both logs: 1, then
# 2); the host's power ends the session cleanly, and the client is told
# once that the host closed it and plays on to its own power. Beside that session, a
# second host and client on other ports: the client is killed mid-session, and the
# host reports the lost connection and the player gone once, and plays on alone to
# its own power. Every failed check is said; the logs stay in
# WORKDIR.
set -u
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM DISC CHECKER WORKDIR" >&2; exit 2; }
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
program=$(absolute "$1") disc=$(absolute "$2") checker=$(absolute "$3") work=$4
rm -rf "$work" && mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)

# Presented frames until each presses power; the dumps keep every 30th. The client
# starts once the host plays; the host walks once the client has walked, and powers
# off while the client plays on. The second host outlasts its client.
host_power=1350
client_power=1500
killed_host_power=1350
every=30
# The walk: a box from the start (y 2) first reaches the bell's trigger (y 28.5 to
# 29.5) after 196 to 200 frames of walking, found by trial; 203 stop it in the bell,
# short of the next trigger (from y 30), whose region set would take the start's
# region from under the other player.
walk_frames=203
# Each program is stopped after this many seconds whatever happens.
limit=$((240 * ${TEST_TIME_SCALE:-1}))

# The controller connects, A dismisses the safety screen and then chooses the title's
# "Play" (the title is up well before frame 100; a client joins once its front end
# ends with it); then the walk north from the frame given.
walk() {
    printf '0 0 connect nunchuk\n50 0 hold a\n52 0 hold\n100 0 hold a\n102 0 hold\n%s 0 stick 0 1\n%s 0 stick 0 0\n' \
        "$1" $(($1 + walk_frames))
}
walk 1000 >"$work/host.input"
walk 420 >"$work/client.input"

. "$(dirname "$0")/programs.sh"

# The newest dumped frame of a program.
last_frame() { frames "$1" | tail -n 1; }

# The pixels of the boxes of a frame, largest first.
sizes() { "$checker" boxes "$1" | sed -n 's/^box [0-9]* [0-9]* //p'; }
# Two boxes, the smaller under half the larger: one stands well behind the other.
one_far() {
    set -- $(sizes "$1")
    [ $# -eq 2 ] && [ $(($2 * 2)) -lt "$1" ]
}
# Two boxes of about one size (the smaller over two thirds of the larger): side by side.
side_by_side() {
    set -- $(sizes "$1")
    [ $# -eq 2 ] && [ $(($2 * 3)) -ge $(($1 * 2)) ]
}
# The newest frame of a program shows one box, or two.
shows() {
    n=$(last_frame "$1")
    [ -n "$n" ] && [ "$(boxes "$work/$1/frames/frame-$n.png")" = "$2" ]
}

# A free port: the first of a few whose host does not report it taken.
port=$((20000 + $$ % 20000))

# host NAME POWER: starts a host on a free port; false when none could be had.
host() {
    for attempt in 1 2 3 4 5; do
        play "$1" host "$2" /server
        host_pid=$!
        if waitfor 60 logged "$1" 'Network: \(hosting\|cannot host\)' && logged "$1" 'Network: hosting'; then
            logged "$1" "^Network: hosting on port $port\$" || fail "$1: names another port than $port"
            return 0
        fi
        kill -KILL "$host_pid" 2>/dev/null
        wait "$host_pid" 2>/dev/null
        port=$((port + 7))
    done
    return 1
}

# --- A client killed mid-session ------------------------------------------------------
# Played beside the first session, on ports of its own (the first session's tries
# step by 7 from the first port, this one's from 3 past it); a subshell, so its
# failures come back as its exit status.
killed_session() {
    port=$((port + 3))
    host killed-host $killed_host_power || { fail "no second host could take a port"; exit 1; }
    waitfor 120 shows killed-host 1 || fail "killed-host: its frames never showed its player alone"
    play killed-client client $client_power +connect=127.0.0.1
    client_pid=$!
    waitfor 120 logged killed-client '^Network: joined as client 1$' || fail "killed-client: never joined"
    # Once its box is in the host's frames, the client goes without a word.
    waitfor 60 shows killed-host 2 || fail "killed-host: the client's box never showed"
    kill -KILL "$(cat "$work/killed-client/pid")" 2>/dev/null
    wait "$client_pid" 2>/dev/null
    wait "$host_pid"
    host_code=$?
    [ "$host_code" -eq 91 ] || fail "killed-host: exit code $host_code, expected 91 (it plays on to its power)"
    [ "$(grep -c '^Network: connection 1 closed: error 7$' "$work/killed-host/log.txt")" = 1 ] ||
        fail "killed-host: the lost client is not reported once as timed out (error 7)"
    [ "$(grep -c '^Player \[1\] left: connection 1$' "$work/killed-host/log.txt")" = 1 ] ||
        fail "killed-host: the client's player did not leave exactly once"
    n=$(last_frame killed-host)
    [ "$(boxes "$work/killed-host/frames/frame-$n.png")" = 1 ] ||
        fail "killed-host: its last frame ($n) does not show its player alone"
    exit $status
}
killed_session &
killed_pid=$!

# --- A session the host's power ends --------------------------------------------------
host host $host_power || { fail "no host could take a port"; wait "$killed_pid"; exit 1; }
waitfor 120 shows host 1 || fail "host: its frames never showed its player alone"
alone=$(last_frame host)
play client client $client_power +connect=127.0.0.1
client_pid=$!
wait "$client_pid"
client_code=$?
wait "$host_pid"
host_code=$?

[ "$host_code" -eq 91 ] || fail "host: exit code $host_code, expected 91 (the power button)"
[ "$client_code" -eq 91 ] || fail "client: exit code $client_code, expected 91 (the power button)"
logged host '^Network: client 1 joined$' || fail "host: no client joined in slot 1"
logged client "^Network: joining \[127.0.0.1:$port\]\$" || fail "client: did not join port $port"
logged client '^Network: joined as client 1$' || fail "client: not told it is client 1"

# The client's walk, seen by the host: its box far ahead of the host's.
seen=
for n in $(frames host); do one_far "$work/host/frames/frame-$n.png" && seen=$n && break; done
[ -n "$seen" ] || fail "host: no frame shows the client's box walked away"
# The client's own view after its walk: the host's box left behind, then back beside it.
behind= back=
for n in $(frames client); do
    [ "$n" -gt 450 ] || continue
    if [ -z "$behind" ]; then
        [ "$(boxes "$work/client/frames/frame-$n.png")" = 1 ] && behind=$n
    elif side_by_side "$work/client/frames/frame-$n.png"; then
        back=$n
        break
    fi
done
[ -n "$behind" ] || fail "client: after its walk no frame shows its box alone"
[ -n "$back" ] || fail "client: the host's box never came back beside its own"

# The host's power ended the session: the client was told once and played on alone.
[ "$(grep -c '^Network: session ended$' "$work/host/log.txt")" = 1 ] || fail "host: the session did not end once"
[ "$(grep -c '^Network: connection 0 closed: error 6$' "$work/client/log.txt")" = 1 ] ||
    fail "client: the host's leaving is not reported once as closed by the peer (error 6)"
logged client '^Network: session ended$' && fail "client: a session still ran at its power"
# The bell, rung by the client and then by the host, counted once a ring in both: the
# host's count changes by its script, the client's by the host's game state.
for name in host client; do
    counts=$(sed -n 's/^Variable demo\.bells: //p' "$work/$name/log.txt" | tr '\n' ' ')
    [ "$counts" = "1 2 " ] || fail "$name: the bell count went ${counts:-nowhere}, expected 1 then 2"
done
echo "session: host alone at its frame $alone; client walked away in host frame ${seen:-none};" \
    "client alone at its frame ${behind:-none}, side by side again at ${back:-none}"

wait "$killed_pid" || status=1

[ $status -eq 0 ] || echo "logs and frames in $work" >&2
exit $status
