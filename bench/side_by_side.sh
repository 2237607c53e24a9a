#!/usr/bin/env bash
# Times the project's programs beside the tools a user would otherwise reach for
# (the anchors), in alternation on the same generated input, and prints one line
# per performance goal with its ratio and whether it holds, and the figures that have
# no goal.
#   bench/side_by_side.sh [BUILD]      BUILD defaults to build
# Environment: RUNS (pairs per comparison, default 7; six times as many for the
# host CPU of a transfer, three times for dolvar beside avrdude), SKIP_HEX (set:
# leave out the Intel HEX comparisons), SKIP_GUI (set: leave out the main window's
# start-up and stalls, which need Xvfb).
set -euo pipefail

build=${1:-build}
tools=$build/bench-tools
bin=$build/bin
runs=${RUNS:-7}
for need in "$tools/hexconv" "$tools/iclist" "$tools/transfer" "$tools/devdb_gen" "$tools/checksum" "$tools/rusage" \
    "$bin/writer-sim" "$bin/writer-simctl" "$bin/dolvar"; do
    [ -x "$need" ] || { echo "side_by_side: $need is missing; run make build first" >&2; exit 1; }
done
for anchor in srec_cat avrdude; do
    command -v "$anchor" >/dev/null ||
        { echo "side_by_side: $anchor is missing; run scripts/install-deps.sh bench" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-bench-XXXXXX")
sim_pid=""
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    for pid in "$sim_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
# Nothing of the user's is read or written: private folders for everything.
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
    XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset PINDLE_SIM

goals=()
# The host CPU that one chip (a dolvar -P and a dolvar -V) may take, in seconds; the
# whole-step goal of each dolvar step allows it too.
HOST_CPU_PER_CHIP=0.1

# Seconds one run of a command takes (wall clock); its output is dropped.
seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || { echo "side_by_side: failed: $*" >&2; exit 1; }
    local end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

# min / median / max of the numbers on standard input.
stats() {
    sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.4g / %.4g / %.4g", v[1], m, v[NR] }'
}
median() {
    sort -g | awk '{ v[NR] = $1 } END { printf "%.6g", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# pair LABEL OURS ANCHOR: runs the two shell functions in alternation (ours first,
# then the anchor, `runs` times), prints min/median/max of each in seconds and
# the ratio anchor/ours per pair, and leaves the median ratio in $ratio.
pair() {
    local label=$1 ours=$2 anchor=$3 a b
    local -a ta=() tb=() r=()
    "$ours" >/dev/null 2>&1; "$anchor" >/dev/null 2>&1 # warm the page cache
    for ((i = 0; i < runs; i++)); do
        a=$(seconds "$ours")
        b=$(seconds "$anchor")
        ta+=("$a"); tb+=("$b")
        r+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", b / a }')")
    done
    ratio=$(printf '%s\n' "${r[@]}" | median)
    printf '  %-44s ours %s s | anchor %s s | anchor/ours %s (median %.2f)\n' "$label" \
        "$(printf '%s\n' "${ta[@]}" | stats)" "$(printf '%s\n' "${tb[@]}" | stats)" \
        "$(printf '%s\n' "${r[@]}" | stats)" "$ratio"
}

# The value of KEY in key=value output on standard input.
field() {
    sed -n "s/.*\b$1=\([-0-9.]*\).*/\1/p" | head -n 1
}

# goal TEXT VALUE OP LIMIT: records the goal's line (OP is >= or <=).
goal() {
    local verdict
    verdict=$(awk -v v="$2" -v l="$4" -v op="$3" 'BEGIN { ok = op == ">=" ? v >= l : v <= l; print ok ? "holds" : "FAILS" }')
    goals+=("$(printf '%-62s %8.3f (goal %s %s)  %s' "$1" "$2" "$3" "$4" "$verdict")")
}

# figure TEXT VALUE: records a figure among the goals' lines, with no goal of its own.
figure() {
    goals+=("$(printf '%-62s %8.3f (figure)' "$1" "$2")")
}

if [ -z "${SKIP_HEX:-}" ]; then
echo "== Intel HEX, 16 MiB image (ratios: srec_cat time / ours)"
image=$((16 * 1024 * 1024))
head -c "$image" /dev/urandom >"$work/image.bin"
srec_cat "$work/image.bin" -binary -o "$work/srec32.hex" -intel
srec_cat "$work/image.bin" -binary -o "$work/srec16.hex" -intel -obs=16
"$tools/hexconv" tohex "$work/image.bin" "$work/ours.hex"
for hex in srec32 srec16 ours; do
    "$tools/hexconv" tobin "$work/$hex.hex" "$work/check.bin" "$image"
    cmp -s "$work/check.bin" "$work/image.bin" || { echo "side_by_side: $hex.hex read back wrong" >&2; exit 1; }
done
for hex in srec32 srec16 ours; do
    eval "ours_read_$hex() { \"$tools/hexconv\" tobin \"$work/$hex.hex\" \"$work/o.bin\" $image; }"
    eval "anchor_read_$hex() { srec_cat \"$work/$hex.hex\" -intel -o \"$work/a.bin\" -binary; }"
done
pair "read, srec_cat's 32-byte records" ours_read_srec32 anchor_read_srec32
goal "HEX to binary, 32-byte records: times faster than srec_cat" "$ratio" ">=" 5
pair "read, 16-byte records" ours_read_srec16 anchor_read_srec16
goal "HEX to binary, 16-byte records: times faster than srec_cat" "$ratio" ">=" 5
pair "read, our own 255-byte records" ours_read_ours anchor_read_ours
goal "HEX to binary, our own records: times faster than srec_cat" "$ratio" ">=" 5
ours_write() { "$tools/hexconv" tohex "$work/image.bin" "$work/o.hex"; }
anchor_write32() { srec_cat "$work/image.bin" -binary -o "$work/a.hex" -intel; }
anchor_write16() { srec_cat "$work/image.bin" -binary -o "$work/a.hex" -intel -obs=16; }
pair "write (srec_cat: 32-byte records)" ours_write anchor_write32
goal "binary to HEX: times faster than srec_cat (32-byte records)" "$ratio" ">=" 5
pair "write (srec_cat: 16-byte records)" ours_write anchor_write16
goal "binary to HEX: times faster than srec_cat (16-byte records)" "$ratio" ">=" 5
rm -f "$work"/*.bin "$work"/*.hex
fi

echo "== IC list from a 3,000-IC scrambled driver (ratio: avrdude -p '?' time / ours)"
"$tools/devdb_gen" 3000 "$work/drivers"
ours_iclist() { "$tools/iclist" "$work/drivers"; }
anchor_parts() { avrdude -p '?' || true; } # it lists the parts and exits 1
pair "main window's IC list vs avrdude's part list" ours_iclist anchor_parts
goal "IC list at start-up: times as fast as avrdude -p '?'" "$ratio" ">=" 1

echo "== Host CPU per 64-byte report, 8 MiB download, simulator in process"
# One run's figures: CPU per report, and the kernel's share of it (microseconds).
cpu_per_report() {
    local out
    out=$("$tools/transfer" "$@") || { echo "side_by_side: failed: transfer $*" >&2; exit 1; }
    awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        printf "%s %.4f\n", v["cpu_us_per_report"], v["system_us"] / v["reports"] }' <<<"$out"
}
cmd=() op=() on=() rr=() cmdsys=() opsys=()
# One run takes a fraction of a second, and two runs of the same work on a virtual
# machine differ by up to a third in CPU, now and then by half; the kernel's share
# of a run is moreover counted by the scheduler's tick, so one run's split is
# coarse. Each figure is therefore the median of many runs of its own kind (every
# run moves the same number of reports), taken in alternation so that a slow
# stretch of the machine falls on all three alike; a median leaves the odd slow run
# out, where a ratio per pair would carry it into the result.
for ((i = 0; i < 6 * runs; i++)); do
    run=$(cpu_per_report cmdset $((8 * 1024 * 1024))); read -r c cs <<<"$run"
    run=$(cpu_per_report operation $((8 * 1024 * 1024))); read -r o os <<<"$run"
    run=$(cpu_per_report operation $((8 * 1024 * 1024)) /dev/null); read -r n _ <<<"$run"
    cmd+=("$c"); op+=("$o"); on+=("$n"); cmdsys+=("$cs"); opsys+=("$os")
    rr+=("$(awk -v c="$c" -v o="$o" 'BEGIN { printf "%.4f", o / c }')")
done
cmdmid=$(printf '%s\n' "${cmd[@]}" | median)
ratio=$(awk -v o="$(printf '%s\n' "${op[@]}" | median)" -v c="$cmdmid" 'BEGIN { print o / c }')
printf '  %-44s command set %s us | operation layer %s us (min / median / max)\n' \
    "CPU per report, ${#cmd[@]} runs each" "$(printf '%s\n' "${cmd[@]}" | stats)" \
    "$(printf '%s\n' "${op[@]}" | stats)"
printf '  %-44s %s per pair; of the medians %.3f\n' "... ratio, operation layer / command set" \
    "$(printf '%s\n' "${rr[@]}" | stats)" "$ratio"
# Where the operation layer's extra goes: the kernel's share holds the log file's writing.
printf '  %-44s command set %.4g us | operation layer %.4g us\n' "... of it in the kernel, median" \
    "$(printf '%s\n' "${cmdsys[@]}" | median)" "$(printf '%s\n' "${opsys[@]}" | median)"
# The same with the log switched off (/dev/null is no file to log to): the
# operation layer's own work beside the command set's.
nullratio=$(awk -v o="$(printf '%s\n' "${on[@]}" | median)" -v c="$cmdmid" 'BEGIN { print o / c }')
printf '  %-44s operation layer %s us | of the medians %.3f\n' "... with the log off" \
    "$(printf '%s\n' "${on[@]}" | stats)" "$nullratio"
# The floor the log's fixed format sets: the command set's CPU plus the kernel's
# extra share in the operation layer's runs, which is the log file's writing.
floor=$(awk -v c="$cmdmid" -v cs="$(printf '%s\n' "${cmdsys[@]}" | median)" \
    -v os="$(printf '%s\n' "${opsys[@]}" | median)" 'BEGIN { print 1 + (os - cs) / c }')
printf '  %-44s %.3f\n' "... the log's floor, (CPU + log's kernel share) / CPU" "$floor"
goal "operation layer's CPU per report / command set's" "$ratio" "<=" 1.1
figure "the same, above the log format's floor $(printf '%.2f' "$floor")" \
    "$(awk -v r="$ratio" -v f="$floor" 'BEGIN { print r - f }')"
figure "the same, log off" "$nullratio"
figure "command set's own CPU per report, microseconds" "$cmdmid"

# start_sim [ARGS]: a writer-sim process on a private socket, PINDLE_SIM naming it.
start_sim() {
    export PINDLE_SIM=$work/writer.sock
    rm -f "$PINDLE_SIM"
    "$bin/writer-sim" --socket "$PINDLE_SIM" "$@" &
    sim_pid=$!
    local tries=0
    while [ ! -S "$PINDLE_SIM" ] && [ $((tries += 1)) -le 100 ]; do sleep 0.05; done
}
stop_sim() {
    kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
    unset PINDLE_SIM
}

echo "== Paced simulator: 64 KiB download at full speed (ideal 1.024 s)"
start_sim --pace
walls=()
for ((i = 0; i < runs; i++)); do
    walls+=("$("$tools/transfer" cmdset 65536 | sed -n 's/.*wall_us=\([0-9]*\).*/\1/p')")
done
stop_sim
paced=$(printf '%s\n' "${walls[@]}" | median)
printf '  %-44s %s s\n' "download time, min / median / max" \
    "$(printf '%s\n' "${walls[@]}" | awk '{ print $1 / 1e6 }' | stats)"
goal "paced 64 KiB download / ideal 1.024 s" "$(awk -v w="$paced" 'BEGIN { print w / 1024000 }')" "<=" 1.05

echo "== Peak memory of a 16 MiB download through the operation layer (writer-sim in its own process)"
size=$((16 * 1024 * 1024 - 64)) # 16 MiB itself is beyond what a transfer can announce
start_sim
peak=$("$tools/transfer" operation "$size" | sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p')
stop_sim
allowed=$((size / 1024 + 16 * 1024))
printf '  %-44s %s KiB (image %s KiB + 16 MiB = %s KiB)\n' "peak RSS" "$peak" $((size / 1024)) "$allowed"
goal "peak RSS / (image + 16 MiB)" "$(awk -v p="$peak" -v a="$allowed" 'BEGIN { print p / a }')" "<=" 1

echo "== Checksum of 1, 4, 16 and 64 MiB code images (the main window's GetCheckSum, best of several calls)"
"$tools/checksum" >"$work/checksum.txt"
sed 's/^/  /' "$work/checksum.txt"
per1=$(grep '^size_mib=1 ' "$work/checksum.txt" | field ns_per_byte)
per64=$(grep '^size_mib=64 ' "$work/checksum.txt" | field ns_per_byte)
goal "checksum time per byte, 64 MiB / 1 MiB (linear: 1)" "$(awk -v a="$per64" -v b="$per1" 'BEGIN { print a / b }')" "<=" 1.5

echo "== dolvar -D, -P, -V against the paced simulator (the whole step beside bus time + fixed pauses)"
# The bus time is every frame the step exchanged with the writer (its connect's too) at
# 1 ms a frame; the pauses are those the command set and the download ask for: 30 ms
# before each transfer's checksum poll (one per transfer in the USB command log), 500 ms
# after a download, and 1 ms before each status poll of the wait for a chip command (the
# log's GetWriterStatus entries after WriteAll, VerifyAll, ...). The step is timed whole,
# from exec to exit, so its ratio to them can never come out below 1 (printed).
# What a production line waits for beyond the writer is the host's own work and the
# start and end of a process, which no program escapes and which a busy machine
# stretches tenfold. So the goal allows the step, on top of bus time and pauses, the
# host CPU a chip may take (HOST_CPU_PER_CHIP, the goal of the 100-chip loop below) and
# the exec to exit of a bare process (/bin/true) timed right after it, in the same run:
#   whole step <= bus time + fixed pauses + HOST_CPU_PER_CHIP + a bare process's wall
start_sim --pace
sample=$bin/samples/QZ20M8.MTP
usblog=$XDG_DATA_HOME/Orvane/Quillon/UsbCmdLog.TXT
last_frame() {
    "$bin/writer-simctl" trace last=1 | sed -n 's/^#\([0-9]*\).*/\1/p'
}
# dolvar_run ARGS...: "WALL FRAMES TRANSFERS POLLS" of one run.
dolvar_run() {
    local before wall frames transfers polls
    rm -f "$usblog"
    before=$(last_frame)
    wall=$(seconds "$bin/dolvar" "$@")
    frames=$(($(last_frame) - ${before:-0}))
    transfers=$(grep -c -E 'Command Name: (DownloadToFlash|UploadToPC)' "$usblog" 2>/dev/null || true)
    polls=$(sed -n 's/.*Command Name: \([A-Za-z]*\).*/\1/p' "$usblog" 2>/dev/null | awk '
        /All$/ { waiting = 1; next }
        $0 == "GetWriterStatus" { polls += waiting; next }
        { waiting = 0 }
        END { print polls + 0 }')
    echo "$wall $frames ${transfers:-0} ${polls:-0}"
}
for step in D P V; do
    args=("-$step")
    [ "$step" = D ] && args+=("/F$sample" "/K8DIP")
    walls=() ideals=() bares=() r=() rl=()
    for ((i = 0; i < runs; i++)); do
        read -r wall frames transfers polls <<<"$(dolvar_run "${args[@]}")"
        bare=$(seconds /bin/true)
        ideal=$(awk -v f="$frames" -v t="$transfers" -v p="$polls" -v d="$step" \
            'BEGIN { print f / 1000 + t * 0.030 + p * 0.001 + (d == "D" ? 0.5 : 0) }')
        walls+=("$wall"); ideals+=("$ideal"); bares+=("$bare")
        r+=("$(awk -v w="$wall" -v i="$ideal" 'BEGIN { printf "%.4f", w / i }')")
        rl+=("$(awk -v w="$wall" -v i="$ideal" -v b="$bare" -v h="$HOST_CPU_PER_CHIP" \
            'BEGIN { printf "%.4f", w / (i + h + b) }')")
    done
    ratio=$(printf '%s\n' "${r[@]}" | median)
    printf '  %-44s step %s s | bus and pauses %s s (%s frames, %s transfers, %s polls) | ratio %s\n' \
        "dolvar -$step" "$(printf '%s\n' "${walls[@]}" | stats)" "$(printf '%s\n' "${ideals[@]}" | stats)" \
        "$frames" "$transfers" "$polls" "$(printf '%s\n' "${r[@]}" | stats)"
    printf '  %-44s bare process %s s | step / (bus + pauses + %s s + bare process) %s\n' "" \
        "$(printf '%s\n' "${bares[@]}" | stats)" "$HOST_CPU_PER_CHIP" "$(printf '%s\n' "${rl[@]}" | stats)"
    goal "dolvar -$step, paced: whole step / (bus time + fixed pauses) (reported)" "$ratio" ">=" 1
    goal "dolvar -$step, paced: step / (bus + pauses + host CPU goal + bare process)" \
        "$(printf '%s\n' "${rl[@]}" | median)" "<=" 1
done
stop_sim

# cpu_wall COMMAND...: "CPU WALL STATUS" of one whole process: in seconds its CPU (user
# + system) and wall clock, then its exit status. Timed by a spawner, not the shell's
# `time`, which counts the forked shell's own work before the exec as the command's.
cpu_wall() {
    "$tools/rusage" "$@" || { echo "side_by_side: could not run $*" >&2; exit 1; }
}
# proc_cpu COMMAND...: "CPU WALL" of one process that must succeed: one that failed
# would be timed short of its work.
proc_cpu() {
    local c w status
    read -r c w status <<<"$(cpu_wall "$@")"
    [ "$status" = 0 ] || { echo "side_by_side: failed ($status): $*" >&2; exit 1; }
    echo "$c $w"
}

echo "== dolvar /? and dolvar -V as whole processes beside avrdude -? (CPU: user + system)"
start_sim
"$bin/dolvar" -D "/F$sample" /K8DIP >/dev/null 2>&1 && "$bin/dolvar" -P >/dev/null 2>&1 ||
    { echo "side_by_side: dolvar could not download and program the sample" >&2; exit 1; }
"$bin/dolvar" '/?' >/dev/null 2>&1; avrdude '-?' >/dev/null 2>&1 || true # warm the page cache
# A process of a few milliseconds scatters by half from one run to the next (avrdude
# -? ran from 6 to 16 ms at rest), so this comparison takes three times as many pairs.
for what in help verify; do
    oc=() ow=() ac=() aw=() r=()
    for ((i = 0; i < 3 * runs; i++)); do
        arg='/?'; [ "$what" = verify ] && arg=-V
        read -r c w <<<"$(proc_cpu "$bin/dolvar" "$arg")"
        read -r ca wa _ <<<"$(cpu_wall avrdude '-?')"
        oc+=("$c"); ow+=("$w"); ac+=("$ca"); aw+=("$wa")
        r+=("$(awk -v a="$c" -v b="$ca" 'BEGIN { printf "%.4f", (b > 0 ? a / b : a / 0.001) }')")
    done
    label="dolvar /?"; [ "$what" = verify ] && label="dolvar -V"
    ratio=$(printf '%s\n' "${r[@]}" | median)
    printf '  %-44s CPU %s s, wall %s s | avrdude -? CPU %s s, wall %s s | CPU ratio %s\n' "$label" \
        "$(printf '%s\n' "${oc[@]}" | stats)" "$(printf '%s\n' "${ow[@]}" | stats)" \
        "$(printf '%s\n' "${ac[@]}" | stats)" "$(printf '%s\n' "${aw[@]}" | stats)" \
        "$(printf '%s\n' "${r[@]}" | stats)"
    # A help text has a goal; a verify is a figure: its sleeps and exchanges cost what
    # this machine charges for them (see the README's Performance).
    if [ "$what" = help ]; then
        goal "$label whole-process CPU / avrdude -?'s" "$ratio" "<=" 2
    else
        figure "$label whole-process CPU / avrdude -?'s" "$ratio"
    fi
    figure "$label wall, s" "$(printf '%s\n' "${ow[@]}" | median)"
done

echo "== Host CPU per chip: 100 chips, dolvar -P then dolvar -V on each, against the simulator"
# Each chip is followed by two bare processes (/bin/true), timed apart: what the
# machine itself asks for the start and end of the chip's two processes in this run.
# On a busy machine that alone costs several times what it costs at rest, so it is
# printed beside the chip's figure, and a second goal holds the chip's CPU beyond it.
chips=100
chip_cpu=0 chip_wall=0 bare_cpu=0 beyond=()
for ((c = 0; c < chips; c++)); do
    read -r pc pw <<<"$(proc_cpu "$bin/dolvar" -P)"
    read -r vc vw <<<"$(proc_cpu "$bin/dolvar" -V)"
    read -r b1 _ <<<"$(proc_cpu /bin/true)"
    read -r b2 _ <<<"$(proc_cpu /bin/true)"
    read -r chip_cpu chip_wall bare_cpu <<<"$(awk -v s="$chip_cpu" -v w="$chip_wall" -v b="$bare_cpu" \
        -v pc="$pc" -v vc="$vc" -v pw="$pw" -v vw="$vw" -v b1="$b1" -v b2="$b2" \
        'BEGIN { printf "%.4f %.4f %.4f\n", s + pc + vc, w + pw + vw, b + b1 + b2 }')"
    beyond+=("$(awk -v a="$pc" -v b="$vc" -v c="$b1" -v d="$b2" 'BEGIN { printf "%.4f", a + b - c - d }')")
done
read -r per_cpu per_wall per_bare <<<"$(awk -v s="$chip_cpu" -v w="$chip_wall" -v b="$bare_cpu" -v n="$chips" \
    'BEGIN { printf "%.4f %.4f %.4f\n", s / n, w / n, b / n }')"
printf '  %-44s CPU %s s, wall %s s a chip (%s chips) | two bare processes: CPU %s s\n' "dolvar -P and -V" \
    "$per_cpu" "$per_wall" "$chips" "$per_bare"
printf '  %-44s %s s\n' "... beyond the two bare processes, per chip" "$(printf '%s\n' "${beyond[@]}" | stats)"
goal "host CPU per chip, dolvar -P and -V, s" "$per_cpu" "<=" "$HOST_CPU_PER_CHIP"
goal "the same beyond two bare process starts of the same run (median), s" \
    "$(printf '%s\n' "${beyond[@]}" | median)" "<=" "$HOST_CPU_PER_CHIP"
stop_sim

if [ -z "${SKIP_GUI:-}" ] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null &&
    [ -x "$tools/xprobe" ] && [ -x "$tools/bareqt" ]; then
# A private X server; -displayfd picks a free display, so runs beside others never meet.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 200; i++)); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
export DISPLAY=:$(head -n 1 "$work/display") QT_QPA_PLATFORM=xcb

echo "== Main window start-up with a 3,000-IC driver: exec to its content painted, read back from the X server"
prog=$work/program
cp -a "$bin" "$prog"
rm -f "$prog"/DriverMCU_*.DRV "$prog"/DriverOtherChip_*.DRV
"$tools/devdb_gen" 3000 "$prog"
start_sim
startup() { "$tools/xprobe" start "$@" | field startup_ms; }
startup "$prog/quillon" >/dev/null # the name cache is written once, as on a user's first start
ours=() bare=() r=()
for ((i = 0; i < runs; i++)); do
    a=$(startup "$prog/quillon")
    b=$(startup "$tools/bareqt")
    ours+=("$a"); bare+=("$b")
    r+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
done
stop_sim
printf '  %-44s quillon %s ms | bare Qt window %s ms | ratio %s\n' "start-up, min / median / max" \
    "$(printf '%s\n' "${ours[@]}" | stats)" "$(printf '%s\n' "${bare[@]}" | stats)" \
    "$(printf '%s\n' "${r[@]}" | stats)"
goal "quillon start-up with a 3,000-IC driver, ms" "$(printf '%s\n' "${ours[@]}" | median)" "<=" 300
figure "the same / a bare Qt main window's" "$(printf '%s\n' "${r[@]}" | median)"

echo "== IC selection dialog with a 3,000-IC driver: Ctrl+I to the dialog painted"
start_sim
"$prog/quillon" >"$work/quillon-ic.log" 2>&1 &
app_pid=$!
"$tools/xprobe" ping 2 >/dev/null # shown, and served
main_window=$("$tools/xprobe" windows | awk '$2 == "NORMAL" || $2 == "DIALOG" { print $1; exit }')
dialog_id() { "$tools/xprobe" windows | awk '/ IC Select$/ { print $1; exit }'; }
paints=()
for ((i = 0; i < runs; i++)); do
    xdotool windowfocus --sync "$main_window"
    p=$("$tools/xprobe" keypaint "IC Select" Control_L i | field paint_ms)
    [ -n "$p" ] || { echo "side_by_side: Ctrl+I opened no IC selection dialog" >&2; exit 1; }
    paints+=("$p")
    for ((k = 0; k < 100; k++)); do
        id=$(dialog_id)
        [ -z "$id" ] && break
        xdotool windowfocus --sync "$id" key Escape
        sleep 0.05
    done
done
kill -KILL "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true
app_pid=""
stop_sim
rm -rf "$prog"
printf '  %-44s %s ms\n' "key press to painted, min / median / max" "$(printf '%s\n' "${paints[@]}" | stats)"
goal "IC selection dialog, 3,000 ICs: key press to painted, ms" "$(printf '%s\n' "${paints[@]}" | median)" "<=" 33

echo "== Longest GUI-thread stall, paced simulator (pings every 2 ms, kept in flight; the idle window beside)"
# A copy of the program folder: an open or a setting may write its Config.ini.
cp -a "$bin" "$work/shipped"
# A type-1 writer on its standard firmware: its download asks no package question.
start_sim --pace --writer "pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208"
"$work/shipped/quillon" >"$work/quillon.log" 2>&1 &
app_pid=$!
# Shown, and the writer found by the window's poll.
"$tools/xprobe" ping 3 >/dev/null
main_window=$("$tools/xprobe" windows | awk '$2 == "NORMAL" || $2 == "DIALOG" { print $1; exit }')
# The same window idle, in the same run: what the machine itself costs a ping.
idle=$("$tools/xprobe" ping 1)
printf '  %-44s %s ms (%s pings)\n' "idle window" "$(field longest_ms <<<"$idle")" "$(field pings <<<"$idle")"
figure "longest stall of the idle window, ms" "$(field longest_ms <<<"$idle")"
open=$("$tools/xprobe" command 0.1 Quillon 512 "$sample")
[ "$(field result <<<"$open")" = 1 ] || { echo "side_by_side: the main window did not open $sample" >&2; exit 1; }
download=$("$tools/xprobe" command 0.3 Quillon 513)
[ "$(field result <<<"$download")" = 1 ] || { echo "side_by_side: the download by command failed" >&2; exit 1; }
printf '  %-44s %s ms in %s ms (%s pings; idle window %s ms)\n' "download by console command" \
    "$(field longest_ms <<<"$download")" "$(field command_ms <<<"$download")" "$(field pings <<<"$download")" \
    "$(field longest_ms <<<"$idle")"
goal "longest GUI-thread stall, download by command, ms" "$(field longest_ms <<<"$download")" "<=" 16
# answer_boxes: what the window shows over its main window is answered as a user
# answers it (Reload: No; any other box: OK), until nothing came for a while.
answer_boxes() {
    local quiet=0 i id type title key
    for ((i = 0; i < 60 && quiet < 3; i++)); do
        sleep 0.3
        quiet=$((quiet + 1))
        while read -r id type _ title; do
            [ "$id" = "$main_window" ] || [ "$type" != DIALOG ] && continue
            quiet=0
            case "$title" in Reload) key=Escape ;; *) key=Return ;; esac
            xdotool windowfocus --sync "$id" key "$key"
        done < <("$tools/xprobe" windows)
    done
}
# The window is activated, and what that and the download leave are answered as a
# user answers them: the question whether to reload the file opened by command
# (No: Escape), and any other box (OK: Return). Then the Program
# button is clicked: its place in the window at the default font. The pings go on
# until the chip's Program command has ended (the writer's final status for it in
# the simulator's trace).
xdotool windowfocus --sync "$main_window"
answer_boxes
"$bin/writer-simctl" trace-clear >/dev/null
rm -f "$work/program.done"
"$tools/xprobe" ping 120 "$work/program.done" >"$work/click.txt" &
probe=$!
sleep 0.2 # the pings run before the click
xdotool mousemove --window "$main_window" 226 69 click 1
# On this writer Program first shows the firmware notice: answered (OK) as it comes.
for ((i = 0; i < 1200; i++)); do
    "$bin/writer-simctl" trace | grep -q '< \[8\] 00 05' && break
    notice=$("$tools/xprobe" windows | awk -v m="$main_window" '$1 != m && $2 == "DIALOG" && $NF == "Warning" { print $1; exit }')
    [ -n "$notice" ] && xdotool windowfocus --sync "$notice" key Return
    sleep 0.1
done
touch "$work/program.done"
wait "$probe"
# Programmed: the writer ended Program well, and the chip's first words are no
# longer blank (FF).
reached=0
if "$bin/writer-simctl" trace | grep -q '< \[8\] 00 05' &&
    "$bin/writer-simctl" chip writer=1 area=0 offset=0 length=8 | grep -q -v -i -E '^[ ]*(FF[ ]*)+$'; then
    reached=1
else
    echo "side_by_side: the click reached no Program run; its stall is that of an idle window" >&2
fi
printf '  %-44s %s ms (%s pings, programmed: %s; idle window %s ms)\n' "Program run by a click" \
    "$(field longest_ms <"$work/click.txt")" "$(field pings <"$work/click.txt")" "$reached" "$(field longest_ms <<<"$idle")"
goal "longest GUI-thread stall, clicked Program run, ms" "$(field longest_ms <"$work/click.txt")" "<=" 16
goal "the clicked Program run reached the chip (1: yes)" "$reached" ">=" 1

# until_polled: waits until the window is back to its idle poll of the writer (the
# trace ends with two status requests in a row), which it makes only once the
# writer work it started has ended.
until_polled() {
    local i
    "$bin/writer-simctl" trace-clear >/dev/null
    for ((i = 0; i < 600; i++)); do
        [ "$("$bin/writer-simctl" trace | grep ' CMD ' | tail -n 2 | grep -c '> \[8\] 00 03 ')" = 2 ] && return 0
        sleep 0.1
    done
    return 1
}
# Program, Verify and Upload sent by command mode. The writer gives its data back
# only with the upload lock lifted: Setting > Download Setting > Lock Upload,
# unticked, downloads the file again (the firmware notice answered), and the
# upload then saves what the chip holds.
xdotool windowfocus --sync "$main_window" key alt+s
sleep 0.5 # the menu opens
xdotool key Right Down Down Return
answer_boxes
until_polled || { echo "side_by_side: the window's download for the lifted upload lock never ended" >&2; exit 1; }
for row in "Program:520" "Verify:521" "Upload:514:$work/uploaded.MTP"; do
    IFS=: read -r what code text <<<"$row"
    out=$("$tools/xprobe" command 0.3 Quillon "$code" ${text:+"$text"})
    [ "$(field result <<<"$out")" = 1 ] || { echo "side_by_side: the $what by command failed: $out" >&2; exit 1; }
    printf '  %-44s %s ms in %s ms (%s pings; idle window %s ms)\n' "$what by console command" \
        "$(field longest_ms <<<"$out")" "$(field command_ms <<<"$out")" "$(field pings <<<"$out")" \
        "$(field longest_ms <<<"$idle")"
    goal "longest GUI-thread stall, $what by command, ms" "$(field longest_ms <<<"$out")" "<=" 16
done
[ -s "$work/uploaded.MTP" ] || { echo "side_by_side: the upload by command saved no file" >&2; exit 1; }
# FileCompare of the sample with an empty file: a line for each of its 8,592 bytes,
# to the console, and from a script with no console to the window's message list.
: >"$work/empty.bin"
for row in "console:command" "message list:script"; do
    IFS=: read -r where verb <<<"$row"
    out=$("$tools/xprobe" "$verb" 0.3 Quillon 534 "\"$sample\" \"$work/empty.bin\"")
    [ "$(field result <<<"$out")" = 0 ] || { echo "side_by_side: the FileCompare by $verb failed: $out" >&2; exit 1; }
    printf '  %-44s %s ms in %s ms (%s pings; idle window %s ms)\n' "FileCompare, 8,592 lines to the $where" \
        "$(field longest_ms <<<"$out")" "$(field command_ms <<<"$out")" "$(field pings <<<"$out")" \
        "$(field longest_ms <<<"$idle")"
    goal "longest GUI-thread stall, FileCompare of 8,592 differences to the $where, ms" \
        "$(field longest_ms <<<"$out")" "<=" 16
done
# The RFID window's Download, clicked in its File menu: the window opened from the
# main window's File > New > RFID; the pings go on until the window polls again.
xdotool windowfocus --sync "$main_window" key alt+f
sleep 0.5
xdotool key Right Return
rfid=""
for ((i = 0; i < 100; i++)); do
    sleep 0.1
    rfid=$("$tools/xprobe" windows | awk '/ for RFID/ { print $1; exit }')
    [ -n "$rfid" ] && break
done
[ -n "$rfid" ] || { echo "side_by_side: File > New > RFID showed no RFID window" >&2; exit 1; }
"$tools/xprobe" ping 3 >/dev/null # shown, and served
rm -f "$work/rfid.done"
"$tools/xprobe" ping 120 "$work/rfid.done" >"$work/rfid.txt" &
probe=$!
sleep 0.2 # the pings run before the click
xdotool windowfocus --sync "$rfid" key alt+f
sleep 0.5
xdotool key Down Down Down Down Return
downloaded=0
for ((i = 0; i < 600; i++)); do
    "$bin/writer-simctl" state | grep -q 'ddf ic=QZ5H' && { downloaded=1; break; }
    sleep 0.1
done
[ "$downloaded" = 1 ] && until_polled || downloaded=0
touch "$work/rfid.done"
wait "$probe"
printf '  %-44s %s ms (%s pings, downloaded: %s; idle window %s ms)\n' "RFID window's Download" \
    "$(field longest_ms <"$work/rfid.txt")" "$(field pings <"$work/rfid.txt")" "$downloaded" \
    "$(field longest_ms <<<"$idle")"
goal "longest GUI-thread stall, RFID window's Download, ms" "$(field longest_ms <"$work/rfid.txt")" "<=" 16
goal "the RFID window's Download reached the writer (1: yes)" "$downloaded" ">=" 1
kill -KILL "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true
app_pid=""
rm -rf "$work/shipped"
stop_sim
kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
fi

echo
echo "== Goals and figures"
printf '%s\n' "${goals[@]}"
