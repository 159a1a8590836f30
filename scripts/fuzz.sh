#!/usr/bin/env bash
# Fuzzes the bit-stream reader: a random field sequence read from random bytes.
#   scripts/fuzz.sh [seconds]           (default 120)
# With --all, builds and runs every fuzz target: this one and each scripts/fuzz-*.sh,
# SECONDS per target (default 5), going on past a script that fails to build or run;
# each script's output goes to build-fuzz/logs/, and the run fails if any script did.
#   scripts/fuzz.sh --all [seconds]
source "$(dirname "$0")/fuzz-common.sh"

if [ "${1:-}" = "--all" ]; then
    seconds=${2:-5}
    logs="$out/logs"
    mkdir -p "$logs"
    failed=()
    for script in scripts/fuzz.sh scripts/fuzz-*.sh; do
        [ "$script" = scripts/fuzz-common.sh ] && continue
        name=$(basename "$script" .sh)
        start=$SECONDS
        if bash "$script" "$seconds" >"$logs/$name.log" 2>&1; then
            echo "ok     $name ($((SECONDS - start)) s)"
        else
            echo "FAILED $name ($((SECONDS - start)) s): $logs/$name.log"
            tail -5 "$logs/$name.log" | sed 's/^/    /'
            failed+=("$name")
        fi
    done
    if ((${#failed[@]})); then
        echo "${#failed[@]} fuzz scripts failed: ${failed[*]}" >&2
        exit 1
    fi
    echo "every fuzz script built and ran"
    exit 0
fi

fuzz_install
# The whole engine core: a hand-picked list goes stale as the value types grow.
mapfile -t units < <(fuzz_engine_units)
fuzz_build fuzz_instream tests/fuzz/fuzz_instream.cpp "${units[@]}"
fuzz_run fuzz_instream "${1:-120}" 2048
