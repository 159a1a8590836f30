#!/bin/sh
# two-programs.sh PROGRAM DISC CHECKER WORKDIR: two runs of the demo disc on this
# machine play together over loopback UDP, paced as players see them. A host
# (/server) starts on a free game port (ENGINE_NET_PORT); once its frames show its
# own player alone, a client (+connect=127.0.0.1) joins it. Checked from both logs
# and both frame dumps: the host hosts and takes the client in slot 1, the client
# joins as client 1, and each program's last frame shows two player boxes (its own
# and the other's). Every failed check is said; the logs stay in WORKDIR.
set -u
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM DISC CHECKER WORKDIR" >&2; exit 2; }
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
program=$(absolute "$1") disc=$(absolute "$2") checker=$(absolute "$3") work=$4
rm -rf "$work" && mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)

# Presented frames until each presses power; the dumps keep every 30th. The host
# outlasts the client, which starts once the host plays.
host_power=900
client_power=450
every=30
# Each program is stopped after this many seconds whatever happens.
limit=240

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}

# The controller connects, and A dismisses the safety screen; then both stand.
cat >"$work/stand.input" <<'EOF'
0 0 connect nunchuk
50 0 hold a
52 0 hold
EOF

# play NAME POWER ARGUMENTS...: one program in its own folder, in the background.
play() {
    name=$1 power=$2
    shift 2
    dir=$work/$name
    mkdir -p "$dir/frames" "$dir/nand"
    (cd "$dir" && exec env -u ENGINE_UNTHROTTLED -u ENGINE_WINDOW -u ENGINE_NET_REMOTE \
        ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$dir/nand" ENGINE_FRAME_DUMP="$dir/frames,$every" \
        ENGINE_INPUT_SCRIPT="$work/stand.input" ENGINE_POWER_AFTER_FRAMES="$power" ENGINE_NET_PORT="$port" \
        timeout -s KILL $limit "$program" /nofps "$@" >"$dir/log.txt" 2>&1) &
}

# waitfor SECONDS COMMAND...: polls the command twice a second until it holds.
waitfor() {
    tries=$(($1 * 2))
    shift
    while [ $tries -gt 0 ]; do
        "$@" && return 0
        sleep 0.5
        tries=$((tries - 1))
    done
    return 1
}

logged() { grep -q "$2" "$work/$1/log.txt" 2>/dev/null; }

# The newest dumped frame of a program, or nothing.
last_frame() { ls "$work/$1/frames" 2>/dev/null | sed -n 's/^frame-\([0-9]*\)\.png$/\1/p' | sort -n | tail -n 1; }

boxes() { "$checker" boxes "$1" | sed -n 's/^boxes //p'; }

host_alone() {
    n=$(last_frame host)
    [ -n "$n" ] && [ "$(boxes "$work/host/frames/frame-$n.png")" = 1 ]
}

# A free port: the first of a few whose host does not report it taken.
port=$((20000 + $$ % 20000))
hosting=
for attempt in 1 2 3 4 5; do
    play host $host_power /server
    host_pid=$!
    if waitfor 60 logged host 'Network: \(hosting\|cannot host\)' && logged host 'Network: hosting'; then
        hosting=yes
        break
    fi
    kill -KILL "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
    port=$((port + 7))
done
[ -n "$hosting" ] || { fail "no host could take a port"; exit 1; }
logged host "^Network: hosting on port $port\$" || fail "the host names another port than $port"

waitfor 120 host_alone || fail "the host's frames never showed its player alone"
alone=$(last_frame host)
play client $client_power +connect=127.0.0.1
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

for name in host client; do
    n=$(last_frame $name)
    if [ -z "$n" ]; then
        fail "$name: no frame dumped"
        continue
    fi
    count=$(boxes "$work/$name/frames/frame-$n.png")
    [ "$count" = 2 ] || fail "$name: its last frame ($n) shows $count player boxes, expected 2"
done
[ -n "$alone" ] && echo "host frame $alone: its player alone; last frames: host $(last_frame host), client $(last_frame client)"
[ $status -eq 0 ] || echo "logs and frames in $work" >&2
exit $status
