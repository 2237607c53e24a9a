#!/usr/bin/env bash
# Runs the demonstration against the writer simulator:
#   scripts/demo.sh <builddir> [--gui]
# Starts writer-sim (its default writer) on a socket in a private temporary
# folder and runs, with PINDLE_SIM pointing there, the programming run through the
# console command line dolvar or, with --gui, the launcher quillon, whose main
# window ends the demo when it is closed.
# The XDG folders are private to the run, so the user's registry, logs and
# running windows are never touched. The simulator is stopped on every way out.
# Exits with the demo's status: for the console run, 0 only when every step
# succeeded, the file read back from the chip holds the sample's own bytes (read by
# this script, apart from the programs) and dolvar's checksum of the sample is the
# number this script holds (sample_checksum below).
set -u

build=${1:?usage: scripts/demo.sh <builddir> [--gui]}
shift
gui=0
for arg in "$@"; do
    case "$arg" in
    --gui) gui=1 ;;
    *) echo "demo.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

bin="$build/bin"
sim="$bin/writer-sim"
if [ "$gui" = 1 ]; then
    demo="$bin/quillon"
else
    demo="$bin/dolvar"
fi
for f in "$sim" "$demo" "$bin/writer-simctl"; do
    if [ ! -x "$f" ]; then
        echo "demo.sh: $f is missing; build first (make build)" >&2
        exit 1
    fi
done
# The demo builds its IC's device data with the converter from the shipped driver.
if [ ! -f "$bin/liblathom.so" ]; then
    echo "demo.sh: $bin/liblathom.so is missing; build first (make build)" >&2
    exit 1
fi
if ! compgen -G "$bin/DriverMCU_*.DRV" >/dev/null; then
    echo "demo.sh: no MCU driver (DriverMCU_*.DRV) in $bin; build first (make build)" >&2
    exit 1
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillon-demo.XXXXXX") || exit 1
socket="$tmp/writer.sock"
sim_pid=
demo_pid=

cleanup() {
    if [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2>/dev/null; then
        kill "$demo_pid" 2>/dev/null
        wait "$demo_pid" 2>/dev/null
    fi
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A Wayland display named relative to the user's runtime folder stays reachable
# once that folder is replaced by the run's own.
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] &&
    [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
fi
for d in config data cache run marks; do
    mkdir -p "$tmp/$d" || exit 1
done
chmod 700 "$tmp/run"
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/run" QUILLON_WRITER_MARKS="$tmp/marks"

# Paced like a full-speed HID bus (one report per millisecond), so the download
# takes as long as on a real writer and its progress can be watched.
"$sim" --socket "$socket" --pace &
sim_pid=$!

# The simulator is ready once its socket exists.
for _ in $(seq 1 100); do
    [ -S "$socket" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "demo.sh: writer-sim ended before it was ready" >&2
        exit 1
    fi
    sleep 0.05
done
if [ ! -S "$socket" ]; then
    echo "demo.sh: writer-sim did not open $socket" >&2
    exit 1
fi

# The shipped sample programming files, for File > Open in the window.
if [ "$gui" = 1 ]; then
    for d in "$bin/samples" "$bin/Samples"; do
        if [ -d "$d" ]; then
            echo "demo.sh: sample programming files in $d:"
            ls "$d" | sed 's/^/    /'
        fi
    done
fi

if [ "$gui" = 1 ]; then
    # In the background so that a signal reaches the traps at once. The launcher
    # returns when its main window has been closed.
    PINDLE_SIM="$socket" "$demo" &
    demo_pid=$!
    wait "$demo_pid"
    status=$?
    demo_pid=
    exit $status
fi

# The programming run, as a production script runs it: every step is one dolvar
# command judged by its exit status; its texts are what an operator sees, its
# progress goes to standard error.
sample="$bin/samples/QZ20M8.MTP"
readback="$tmp/readback.MTP"
step() {
    echo
    echo "\$ dolvar $*"
    PINDLE_SIM="$socket" "$demo" "$@" &
    demo_pid=$!
    wait "$demo_pid"
    local status=$?
    demo_pid=
    return $status
}
# The checksum of the shipped sample's code, option and data (the 16-bit sum of
# their bytes as the chip receives them), computed from the file's bytes apart
# from the programs (tests/support/sample_sums.h; the case
# DolvarRoad.TheDemoHoldsTheSamplesChecksum keeps this number the sample's).
sample_checksum=7E80
# What dolvar says the checksum of a programming file is.
checksum_of() {
    PINDLE_SIM="$socket" "$demo" -C "/F$1" /R3 | sed -n 's/^ROM Checksum.* = \([0-9A-F]*\)H$/\1/p'
}
# The bytes a programming file gives the chip, read here apart from the programs:
# every byte of its data records (type 65h, a 16-bit length that counts the payload
# and the record's sum byte, then a 32-bit address and the bytes) that is not 0, as
# "address offset value" lines; a byte no record gives reads 0, as the file loads.
data_bytes() {
    od -An -v -tx1 "$1" | awk '
        function value(h) {
            return (index("0123456789abcdef", substr(h, 1, 1)) - 1) * 16 + index("0123456789abcdef", substr(h, 2, 1)) - 1
        }
        { for (i = 1; i <= NF; i++) b[n++] = $i }
        END {
            for (at = 0; at + 3 <= n; at += 3 + len) {
                len = value(b[at + 1]) + 256 * value(b[at + 2])
                if (len == 0 || at + 3 + len > n) { print "a record cut short at byte " at; exit }
                if (b[at] != "65") continue
                address = b[at + 6] b[at + 5] b[at + 4] b[at + 3]
                for (i = 7; i < 2 + len; i++)
                    if (b[at + i] != "00") print address, i - 7, b[at + i]
            }
        }'
}
road() {
    step -D "/F$sample" /K8DIP || return 1 # a type-3 writer needs the package
    step -B || return 1
    step -P || return 1
    step -V || return 1
    step -C "/F$sample" /R2 || return 1
    step -R || return 1
    step -U "/F$readback" || return 1
    local of_sample of_chip of_readback
    of_sample=$(checksum_of "$sample")
    of_chip=$(data_bytes "$sample")
    of_readback=$(data_bytes "$readback")
    echo
    echo "checksum of the sample: $sample_checksum; dolvar's of the sample: ${of_sample:-none}"
    if [ -n "$of_chip" ] && [ "$of_readback" = "$of_chip" ]; then
        echo "the file read back from the chip holds the sample's bytes ($(echo "$of_chip" | wc -l) bytes other than 0)"
    else
        echo "the file read back from the chip does not hold the sample's bytes:"
        diff <(echo "$of_chip") <(echo "$of_readback") | head -5
        return 1
    fi
    [ "$of_sample" = "$sample_checksum" ]
}
road
status=$?
echo
echo "\$ writer-simctl state"
"$bin/writer-simctl" --socket "$socket" state
if [ $status = 0 ]; then
    echo "demo: the chip holds the sample's programme"
else
    echo "demo: the programming run failed" >&2
fi
exit $status
