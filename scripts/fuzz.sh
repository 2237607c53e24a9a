#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers with clang (apart from the
# normal build, in build-fuzz/) and runs each for a bounded time.
#   FUZZ_TIME     seconds per target (default 60)
#   FUZZ_TARGETS  which targets (default: all of them)
#   FUZZ_BUILD    build folder (default: build-fuzz)
# Seeds come from fuzz/corpus/<target>/; what a run finds is kept in
# <build>/corpus/<target>/, crashes in <build>/artifacts/<target>/. A crash
# makes the script fail. Once mended, copy the crash file into
# fuzz/corpus/<target>/: the FuzzReplay tests run every file there under ctest.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_TIME:-60}
cxx=${FUZZ_CXX:-clang++}

declare -A sources=(
    [record_reader]="fuzz/record_reader_fuzz.cpp tessaro/core/MemRecord.cpp tessaro/core/MemBuffer.cpp"
    [hex_reader]="fuzz/hex_reader_fuzz.cpp common/HexRecord.cpp common/FirmwareHex.cpp"
    [cfg_decode]="fuzz/cfg_decode_fuzz.cpp cfgcodec/CfgCodec.cpp platform/atomic_file.cpp"
    [apf_decode]="fuzz/apf_decode_fuzz.cpp orrisk/ApfCodec.cpp orrisk/Orrisk.cpp platform/atomic_file.cpp"
    [smart_parse]="fuzz/smart_parse_fuzz.cpp tessaro/settings/SmartProgramming.cpp tessaro/settings/SpecialData.cpp tessaro/settings/RangeList.cpp"
    [preload_spc]="fuzz/preload_spc_fuzz.cpp tessaro/settings/Preload.cpp tessaro/settings/SpcFile.cpp tessaro/settings/Calculator.cpp tessaro/settings/SmartProgramming.cpp tessaro/settings/SpecialData.cpp tessaro/settings/RangeList.cpp platform/atomic_file.cpp"
)
targets=(${FUZZ_TARGETS:-record_reader hex_reader cfg_decode apf_decode smart_parse preload_spc})

if ! command -v "$cxx" >/dev/null; then
    echo "fuzz: $cxx is needed (Debian package clang)" >&2
    exit 1
fi
case "$seconds" in '' | *[!0-9]*) echo "fuzz: FUZZ_TIME must be a number of seconds" >&2; exit 1 ;; esac

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$root" -Wall -Wextra)
mkdir -p "$out/bin"

failed=()
for t in "${targets[@]}"; do
    if [ -z "${sources[$t]:-}" ]; then
        echo "fuzz: no target $t (known: ${!sources[*]})" >&2
        exit 1
    fi
    bin="$out/bin/${t}_fuzz"
    srcs=()
    for s in ${sources[$t]}; do srcs+=("$root/$s"); done
    rebuild=0
    [ -x "$bin" ] || rebuild=1
    for s in "${srcs[@]}" "$root"/fuzz/*.h "$root"/tessaro/core/*.h "$root"/cfgcodec/*.h "$root"/orrisk/*.h \
             "$root"/platform/archive.h "$root"/platform/atomic_file.h; do
        [ "$s" -nt "$bin" ] && rebuild=1
    done
    if [ "$rebuild" = 1 ]; then
        echo "fuzz: building $t"
        "$cxx" "${flags[@]}" "${srcs[@]}" -o "$bin"
    fi

    corpus="$out/corpus/$t"
    artifacts="$out/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    seeds=()
    [ -d "$root/fuzz/corpus/$t" ] && seeds=("$root/fuzz/corpus/$t")
    echo "fuzz: running $t for ${seconds}s"
    if ! "$bin" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" >"$out/$t.log" 2>&1; then
        echo "fuzz: $t FAILED; see $out/$t.log and $artifacts/ (mend it, then add the input to fuzz/corpus/$t/)" >&2
        failed+=("$t")
    else
        grep -E '^(stat::number_of_executed_units|Done)' "$out/$t.log" | tail -1 || true
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: failures in ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: no failures"
