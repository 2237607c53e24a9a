#!/usr/bin/env bash
# Builds the libFuzzer programs of the readers of files and of what a user types
# with clang (a CMake build of their own, in build-fuzz/, of the same libraries the
# product links) and runs each for a bounded time.
#   FUZZ_TIME     seconds per target (default 60)
#   FUZZ_TARGETS  which targets (default: all of them, fuzz/targets.cmake)
#   FUZZ_BUILD    build folder (default: build-fuzz)
#   JOBS          compile jobs (default: the processors)
# Seeds come from fuzz/corpus/<target>/; what a run finds is kept in
# <build>/corpus/<target>/, crashes in <build>/artifacts/<target>/. A target that
# does not build, or a crash, makes the script fail. Once mended, copy the crash
# file into fuzz/corpus/<target>/: the FuzzReplay tests run every file there under
# ctest.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_TIME:-60}
cxx=${FUZZ_CXX:-clang++-16}
cc=${FUZZ_CC:-clang-16}
jobs=${JOBS:-$(nproc)}

if ! command -v "$cxx" >/dev/null || ! command -v "$cc" >/dev/null; then
    echo "fuzz: $cxx is needed (Debian packages clang-16 libclang-rt-16-dev: make fuzz installs them)" >&2
    exit 1
fi
case "$seconds" in '' | *[!0-9]*) echo "fuzz: FUZZ_TIME must be a number of seconds" >&2; exit 1 ;; esac

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
echo "fuzz: building the fuzz programs in $out"
mkdir -p "$out"
cmake -S "$root" -B "$out" -G Ninja -DQUILLON_FUZZ=ON -DQUILLON_WERROR=OFF -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" "${launcher[@]}" >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log" >&2; echo "fuzz: the fuzz build does not configure" >&2; exit 1; }
if ! cmake --build "$out" --target fuzz_programs -j "$jobs" >"$out/build.log" 2>&1; then
    grep -E 'error|FAILED|undefined' "$out/build.log" | head -40 >&2
    echo "fuzz: a fuzz program does not build; see $out/build.log" >&2
    exit 1
fi

# The readers' temporary files, on a memory file system where there is one: the INI
# writer makes each write last with fsync, which a disk under load takes seconds for.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=$(mktemp -d /dev/shm/quillon-fuzz.XXXXXX)
    export TMPDIR
    trap 'rm -rf "$TMPDIR"' EXIT
fi

# "name program" a line, as the build wrote them.
declare -A program=()
known=()
while read -r name bin; do
    program[$name]=$bin
    known+=("$name")
done <"$out/fuzz-targets.txt"
read -r -a targets <<<"${FUZZ_TARGETS:-${known[*]}}"

failed=()
for t in "${targets[@]}"; do
    if [ -z "${program[$t]:-}" ]; then
        echo "fuzz: no target $t (known: ${known[*]})" >&2
        exit 1
    fi
    corpus="$out/corpus/$t"
    artifacts="$out/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    seeds=()
    [ -d "$root/fuzz/corpus/$t" ] && seeds=("$root/fuzz/corpus/$t")
    echo "fuzz: running $t for ${seconds}s"
    # Standard output closed: the console readers print what a user would see.
    if ! (cd "$out" && "${program[$t]}" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -max_len=4096 -close_fd_mask=1 -print_final_stats=1 \
            -artifact_prefix="$artifacts/") >"$out/$t.log" 2>&1; then
        echo "fuzz: $t FAILED; see $out/$t.log and $artifacts/ (mend it, then add the input to fuzz/corpus/$t/)" >&2
        failed+=("$t")
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log" | tail -1)
        echo "fuzz: $t ran ${runs:-?} inputs, $(( ${runs:-0} / (seconds > 0 ? seconds : 1) )) a second"
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: failures in ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: no failures"
