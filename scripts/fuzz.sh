#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of files and of what a user types with
# clang (apart from the normal build, in build-fuzz/) and runs each for a bounded time.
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
cxx=${FUZZ_CXX:-clang++-16}

# What every target may link: the platform layer, the shared helpers and the CFG
# codec, in one archive, of which a target takes only the files it needs. The
# platform's window messages stay out: no reader needs them.
base=(platform/atomic_file.cpp platform/clock.cpp platform/module.cpp platform/msgbox.cpp
      platform/paths.cpp platform/profile.cpp platform/registry.cpp platform/runtime_dir.cpp
      platform/spawn.cpp platform/stop_signal.cpp
      common/DriverText.cpp common/TypedNumber.cpp common/HexRecord.cpp common/FirmwareHex.cpp
      common/DecoratedText.cpp common/WriterNumberTexts.cpp
      cfgcodec/CfgCodec.cpp cfgcodec/DecodedIni.cpp)

devdb="tessaro/core/BodyIDMap.cpp tessaro/core/BodyInfo.cpp tessaro/core/BodyInfoLock.cpp tessaro/core/BodyInfoPins.cpp
       tessaro/core/BodyInfoRecord.cpp tessaro/core/DevDbHost.cpp tessaro/core/DevDbInit.cpp tessaro/core/DriverText.cpp
       tessaro/core/SlaveICInfo.cpp tessaro/core/FWManage.cpp"
sollum="sollum/core/CmdModeCore.cpp sollum/core/CommandTable.cpp sollum/core/ConsoleLog.cpp
        sollum/core/ConsoleTimers.cpp sollum/core/RandomBanks.cpp sollum/core/ScriptInterpreter.cpp
        sollum/core/SollumText.cpp"
declare -A sources=(
    [record_reader]="fuzz/record_reader_fuzz.cpp tessaro/core/MemRecord.cpp tessaro/core/MemBuffer.cpp"
    [hex_reader]="fuzz/hex_reader_fuzz.cpp"
    [cfg_decode]="fuzz/cfg_decode_fuzz.cpp"
    [apf_decode]="fuzz/apf_decode_fuzz.cpp orrisk/ApfCodec.cpp orrisk/Orrisk.cpp"
    [smart_parse]="fuzz/smart_parse_fuzz.cpp tessaro/settings/SmartProgramming.cpp tessaro/settings/SpecialData.cpp tessaro/settings/RangeList.cpp"
    [preload_spc]="fuzz/preload_spc_fuzz.cpp tessaro/settings/Preload.cpp tessaro/settings/SpcFile.cpp tessaro/settings/Calculator.cpp tessaro/settings/SmartProgramming.cpp tessaro/settings/SpecialData.cpp tessaro/settings/RangeList.cpp"
    [console_params]="fuzz/console_params_fuzz.cpp tessaro/mainwindow/CmdLineParams.cpp"
    [console_lines]="fuzz/console_lines_fuzz.cpp dolvar/Dispatcher.cpp dolvar/Help.cpp tessaro/mainwindow/CmdLineParams.cpp"
    [cmdmode_text]="fuzz/cmdmode_text_fuzz.cpp $sollum"
    [sollum_batch]="fuzz/sollum_batch_fuzz.cpp $sollum"
    [ini_reader]="fuzz/ini_reader_fuzz.cpp"
    [driver_reader]="fuzz/driver_reader_fuzz.cpp $devdb"
)
# The longest input a target is given: a driver's text is longer than any other seed.
declare -A max_len=([driver_reader]=32768)
targets=(${FUZZ_TARGETS:-record_reader hex_reader cfg_decode apf_decode smart_parse preload_spc
         console_params console_lines cmdmode_text sollum_batch ini_reader driver_reader})

if ! command -v "$cxx" >/dev/null; then
    echo "fuzz: $cxx is needed (Debian packages clang-16 libclang-rt-16-dev: make fuzz installs them)" >&2
    exit 1
fi
case "$seconds" in '' | *[!0-9]*) echo "fuzz: FUZZ_TIME must be a number of seconds" >&2; exit 1 ;; esac

# The readers' temporary files, on a memory file system where there is one: the INI
# writer makes each write last with fsync, which a disk under load takes seconds for.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=$(mktemp -d /dev/shm/quillon-fuzz.XXXXXX)
    export TMPDIR
    trap 'rm -rf "$TMPDIR"' EXIT
fi

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fno-sanitize-recover=undefined -I"$root" -Wall -Wextra -Wno-missing-field-initializers)
mkdir -p "$out/bin" "$out/base"

# Whether `target` is older than any of the files that follow (sources, and the
# headers of their folders and of the shared ones).
stale() {
    local target=$1 f d
    shift
    [ -e "$target" ] || return 0
    for f in "$@"; do
        [ "$f" -nt "$target" ] && return 0
        d=$(dirname "$f")
        for h in "$d"/*.h; do [ -e "$h" ] && [ "$h" -nt "$target" ] && return 0; done
    done
    for h in "$root"/platform/*.h "$root"/common/*.h "$root"/fuzz/*.h; do
        [ "$h" -nt "$target" ] && return 0
    done
    return 1
}

archive="$out/base/libfuzzbase.a"
base_srcs=()
for s in "${base[@]}"; do base_srcs+=("$root/$s"); done
if stale "$archive" "${base_srcs[@]}"; then
    echo "fuzz: building the shared readers"
    objs=()
    for s in "${base_srcs[@]}"; do
        o="$out/base/$(basename "$(dirname "$s")")_$(basename "$s" .cpp).o"
        "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link,address,undefined -c "$s" -o "$o"
        objs+=("$o")
    done
    rm -f "$archive"
    ar rcs "$archive" "${objs[@]}"
fi

failed=()
for t in "${targets[@]}"; do
    if [ -z "${sources[$t]:-}" ]; then
        echo "fuzz: no target $t (known: ${!sources[*]})" >&2
        exit 1
    fi
    bin="$out/bin/${t}_fuzz"
    srcs=()
    for s in ${sources[$t]}; do srcs+=("$root/$s"); done
    if stale "$bin" "${srcs[@]}" || [ "$archive" -nt "$bin" ]; then
        echo "fuzz: building $t"
        "$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined "${srcs[@]}" "$archive" -lpthread -ldl -o "$bin"
    fi

    corpus="$out/corpus/$t"
    artifacts="$out/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    seeds=()
    [ -d "$root/fuzz/corpus/$t" ] && seeds=("$root/fuzz/corpus/$t")
    echo "fuzz: running $t for ${seconds}s"
    # Standard output closed: the console readers print what a user would see.
    if ! (cd "$out" && "$bin" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -max_len="${max_len[$t]:-4096}" -close_fd_mask=1 -print_final_stats=1 \
            -artifact_prefix="$artifacts/") >"$out/$t.log" 2>&1; then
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
