# Shared by the tests that play several demo programs together over loopback UDP:
# sourced after PROGRAM DISC CHECKER WORKDIR are read into $program, $disc, $checker and
# a fresh $work, with $every, $limit and $port set by the test.

status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}

# play NAME INPUT POWER ARGUMENTS...: one program in its own folder, in the background,
# paced, with no window and no sound; its process id goes into its folder's pid file.
play() {
    name=$1 input=$2 power=$3
    shift 3
    dir=$work/$name
    mkdir -p "$dir/frames" "$dir/nand"
    (cd "$dir" && exec env -u ENGINE_UNTHROTTLED -u ENGINE_NET_REMOTE ENGINE_WINDOW=0 ENGINE_AUDIO=0 \
        ENGINE_DISC_DIR="$disc" ENGINE_NAND_DIR="$dir/nand" ENGINE_FRAME_DUMP="$dir/frames,$every" \
        ENGINE_INPUT_SCRIPT="$work/$input.input" ENGINE_POWER_AFTER_FRAMES="$power" ENGINE_NET_PORT="$port" \
        timeout -s KILL $limit sh -c 'echo $$ >"$0"; exec "$@"' "$dir/pid" "$program" /nofps "$@" \
        >"$dir/log.txt" 2>&1) &
}

# waitfor SECONDS COMMAND...: polls the command four times a second until it holds.
waitfor() {
    tries=$(($1 * 4))
    shift
    while [ $tries -gt 0 ]; do
        "$@" && return 0
        sleep 0.25
        tries=$((tries - 1))
    done
    return 1
}

logged() { grep -q "$2" "$work/$1/log.txt" 2>/dev/null; }

# The dumped frames of a program, in order.
frames() { ls "$work/$1/frames" 2>/dev/null | sed -n 's/^frame-\([0-9]*\)\.png$/\1/p' | sort -n; }

boxes() { "$checker" boxes "$1" | sed -n 's/^boxes //p'; }
