# Shared part of the fuzz scripts: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; corpora and crashes live in build-fuzz/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build-fuzz
mkdir -p "$out"
fuzz_flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra -fno-exceptions -fno-rtti
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -I. -I/usr/include/freetype2 -I/usr/include/SDL2 -DENGINE_DEV=1 -DENGINE_HOST_ALLOC=1)
# The stand-in draws its ROM font with FreeType, decodes movie frames with libjpeg,
# writes frames with libpng and opens SDL2 at run time to show them.
fuzz_libs=(-lfreetype -ljpeg -lpng -ldl -lpthread)

# fuzz_install PACKAGE...: installs what is missing (clang and the stand-in's
# libraries always).
fuzz_install() {
    local need=() pkg
    command -v clang++ >/dev/null || need+=(clang)
    for pkg in libfreetype-dev libjpeg62-turbo-dev libpng-dev libsdl2-dev "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
    done
    if ((${#need[@]})); then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
    fi
}

# The engine's subsystem folders beyond core/, as the CMake build globs them.
fuzz_engine_dirs=(math platform render scene effects audio collision physics navigation script entity
                  game ui script-nodes/entity script-nodes/world script-nodes/ui network network/netgame platform/shell)

# The whole core but the programs' own global new/delete, and the stand-in (sdk/ and
# sdk/gx/); with folder arguments (platform render audio ..., or
# "${fuzz_engine_dirs[@]}") their units too, leaving out the programs' entry point.
fuzz_engine_units() {
    local dir unit
    for dir in core sdk sdk/gx "$@"; do
        for unit in "$dir"/*.cpp; do
            [ -e "$unit" ] || continue
            case $unit in core/cNewDelete_wii.cpp | platform/shell/main_wii.cpp) ;; *) echo "$unit" ;; esac
        done
    done
}

# The data writers the targets write their seeds and fixtures with (tools/lib/): the
# whole folder, as a hand-picked list breaks the link once one writer uses another.
fuzz_writer_units() {
    local unit
    for unit in tools/lib/*.cpp; do echo "$unit"; done
}

# fuzz_build NAME SOURCE... [-lLIB...]: compiles the sources side by side (FUZZ_JOBS
# at a time, default the cores up to 4; through ccache when present) and links
# build-fuzz/NAME.
fuzz_build() {
    local name=$1 arg cc=clang++ jobs=${FUZZ_JOBS:-$(nproc)}
    shift
    local sources=() libs=() objects=() objdir="$out/obj/$name"
    for arg in "$@"; do
        case $arg in -l*) libs+=("$arg") ;; *) sources+=("$arg") ;; esac
    done
    ((jobs <= 4)) || jobs=4
    command -v ccache >/dev/null && cc="ccache clang++"
    rm -rf "$objdir" && mkdir -p "$objdir"
    # Folders become "__" in object names, so sdk/gx/vertex.cpp and sdk/gx_vertex.cpp differ.
    for arg in "${sources[@]}"; do objects+=("$objdir/${arg//\//__}.o"); done
    printf '%s\n' "${sources[@]}" |
        xargs -P "$jobs" -I{} sh -c "$cc \"\$@\" -c {} -o $objdir/\$(echo {} | sed 's|/|__|g').o" _ "${fuzz_flags[@]}"
    clang++ "${fuzz_flags[@]}" "${objects[@]}" "${libs[@]}" "${fuzz_libs[@]}" -o "$out/$name"
}

# fuzz_run NAME SECONDS MAXLEN [libFuzzer options...]: runs build-fuzz/NAME on its
# corpus (seeded through FUZZ_SEED_DIR by targets that write seeds), then merges the
# corpus down so it stays small. Returns the fuzzer's status.
fuzz_run() {
    local name=$1 seconds=$2 maxlen=$3
    shift 3
    local corpus="$out/corpus_$name" merged="$out/corpus_$name.merge" status largest
    mkdir -p "$corpus"
    # Targets write their seeds at start-up; a seed longer than -max_len would reach the
    # target cut short, so the limit grows to the longest seed (a pass that runs nothing).
    local empty
    empty=$(mktemp -d)
    FUZZ_SEED_DIR="$corpus" "$out/$name" "$empty" -runs=0 >/dev/null 2>&1 || true
    rmdir "$empty"
    largest=$(find "$corpus" -type f -printf '%s\n' | sort -n | tail -1)
    if [ -n "$largest" ] && [ "$largest" -gt "$maxlen" ]; then maxlen=$largest; fi
    echo "== $name for ${seconds}s (inputs up to $maxlen bytes)"
    # What the stand-in reports on standard output (the development build's heap log,
    # refused disc reads) is noise here; its fatal stops and the fuzzer use standard error.
    set +e
    FUZZ_SEED_DIR="$corpus" "$out/$name" "$corpus" -max_total_time="$seconds" -max_len="$maxlen" \
        -print_final_stats=1 -artifact_prefix="$out/" "$@" >/dev/null
    status=$?
    set -e
    rm -rf "$merged" && mkdir -p "$merged"
    # The merge runs every input once more (fresh seeds among them): a crash there
    # leaves an artifact and fails the run too.
    local stamp
    stamp=$(mktemp)
    "$out/$name" -merge=1 -artifact_prefix="$out/" "$merged" "$corpus" >/dev/null 2>&1 || true
    if [ -n "$(find "$out" -maxdepth 1 -name 'crash-*' -newer "$stamp")" ]; then
        echo "a crash while merging the corpus: see $out/crash-*" >&2
        status=1
    fi
    rm -f "$stamp"
    rm -rf "$corpus" && mv "$merged" "$corpus"
    echo "corpus: $(ls "$corpus" | wc -l) inputs"
    return "$status"
}
