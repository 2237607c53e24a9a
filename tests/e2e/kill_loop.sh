#!/bin/sh
# The production line's kill loop at full length: KILLS runs of dolvar (default
# 100 each of SIGTERM and SIGKILL) killed at random moments of an upload, a
# program run or a download against the paced simulator; after each, the next
# download, program and verify must succeed without an unplug. Prints one line per
# failure and a summary; exit status 0 when every round served.
#   tests/e2e/kill_loop.sh [build/bin]
bin=${1:-build/bin}
kills=${KILLS:-100}
[ -x "$bin/dolvar" ] && [ -x "$bin/writer-sim" ] || { echo "kill_loop.sh: no dolvar or writer-sim in $bin" >&2; exit 2; }
bin=$(cd "$bin" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillon-kill-loop.XXXXXX") || exit 2
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export PINDLE_SIM="$tmp/w.sock"
"$bin/writer-sim" --socket "$PINDLE_SIM" --pace >"$tmp/sim.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$tmp"' EXIT INT TERM
for _ in $(seq 100); do [ -S "$PINDLE_SIM" ] && break; sleep 0.05; done

sample="$bin/samples/QZ20M8.MTP"
serves() {
    "$bin/dolvar" -D "/F$sample" /K8DIP >"$tmp/out" 2>&1 && "$bin/dolvar" -P >>"$tmp/out" 2>&1 &&
        "$bin/dolvar" -V >>"$tmp/out" 2>&1
}
serves || { echo "kill_loop.sh: the first download failed"; cat "$tmp/out"; exit 1; }

failures=0 rounds=0
for signal in TERM KILL; do
    i=0
    while [ "$i" -lt "$kills" ]; do
        case $((i % 3)) in
        0) set -- -U "/F$tmp/a.MTP" ;;
        1) set -- -P ;;
        2) set -- -D "/F$sample" /K8DIP ;;
        esac
        "$bin/dolvar" "$@" >/dev/null 2>&1 &
        run=$!
        delay=$(awk -v s="$i$signal" 'BEGIN { srand(); printf "%.3f", rand() * 1.5 }')
        sleep "$delay"
        kill -s "$signal" "$run" 2>/dev/null
        wait "$run" 2>/dev/null
        rounds=$((rounds + 1))
        if ! serves; then
            failures=$((failures + 1))
            echo "round $rounds: dolvar $1 killed by SIG$signal after ${delay}s stranded the writer:"
            sed 's/^/    /' "$tmp/out"
        fi
        i=$((i + 1))
    done
done
echo "kill_loop.sh: $rounds kills, $failures left the writer unusable"
[ "$failures" -eq 0 ]
