#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only what is missing.
#   scripts/install-deps.sh          what `make build`, `make test` and `make demo` need
#   scripts/install-deps.sh fuzz     that, and the compiler of the fuzz targets
#   scripts/install-deps.sh bench    that, and the tools `make bench` times ours against
set -euo pipefail

# Grouped by what needs them, so that each package says why it is here.
build=(
    build-essential cmake ninja-build pkg-config
    ccache         # the Makefile compiles through it when present
    lld            # a faster linker, used when present
    libhidapi-dev  # the writer transport (hidraw)
    libusb-1.0-0-dev libftdi1-dev # the FTDI and WinUSB transports of the debug adapter and emulators
)
gui=(
    qt6-base-dev      # the main window and its dialogs (Qt 6 Widgets)
    libxcb1-dev       # the console takes the keyboard back on X with the server's current time
    fonts-dejavu-core # a font for Qt's offscreen platform, which has no system fonts of its own
    xvfb              # a virtual display for screenshots of real windows
    xdotool           # real key presses and clicks for the tests of the real programs on that display
    openbox           # a window manager on that display, as users have one: it frames, places and focuses windows
)
tests=(
    libgtest-dev libgmock-dev
    srecord # an independent Intel HEX reader and writer to check ours against
)
bench=(
    libbenchmark-dev # Google Benchmark; the benchmarks are built with every build
)
fuzz=(
    clang-16 libclang-rt-16-dev # libFuzzer; 16 is the first to capture structured bindings, as the code does
)
anchors=(
    srecord avrdude # what `make bench` times ours against: srec_cat for HEX, `avrdude -p '?'` for a part list
)

packages=("${build[@]}" "${gui[@]}" "${tests[@]}" "${bench[@]}")
for group in "$@"; do
    case "$group" in
    fuzz) packages+=("${fuzz[@]}") ;;
    bench) packages+=("${anchors[@]}") ;;
    *) echo "install-deps: unknown group '$group' (known: fuzz, bench)" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps: not root and sudo is not installed; as root, run: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get update -qq; then
    echo "install-deps: the Debian package source cannot be reached; install these by hand: ${missing[*]}" >&2
    exit 1
fi
if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    echo "install-deps: apt-get could not install: ${missing[*]}" >&2
    exit 1
fi
