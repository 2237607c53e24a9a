#!/usr/bin/env bash
# demo_group_test.sh <builddir> <ninja> <demo.sh>
# Runs the demo from a program folder that holds only what the build group
# demo_programs makes (the files of <builddir>/bin its build steps name), linked
# in, not symbolic: the programs find their libraries and data beside their own
# path. A library the demo loads at run time but the group leaves out fails it.
set -eu

build=$1
ninja=$2
demo=$3

commands=$("$ninja" -C "$build" -t commands demo_programs)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/demo-group.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"

count=0
while IFS= read -r -d '' file; do
    rel=${file#"$build/bin/"}
    if grep -qF -- "bin/$rel" <<<"$commands"; then
        mkdir -p "$tmp/bin/$(dirname "$rel")"
        ln "$file" "$tmp/bin/$rel" 2>/dev/null || cp -p "$file" "$tmp/bin/$rel"
        count=$((count + 1))
    fi
done < <(find "$build/bin" -type f -print0)
echo "demo_programs: $count files of $(find "$build/bin" -type f | wc -l) in the program folder"

# The window's demo needs the launcher and the console it starts.
for program in quillon sollum; do
    if [ ! -x "$tmp/bin/$program" ]; then
        echo "demo_programs does not build $program, which make demo GUI=1 runs" >&2
        exit 1
    fi
done

output=$("$demo" "$tmp" 2>&1) || {
    echo "$output" >&2
    echo "the demo failed from a program folder of demo_programs alone" >&2
    exit 1
}
grep -q "the chip holds the sample's programme" <<<"$output" || {
    echo "$output" >&2
    exit 1
}
echo "the demo ran from demo_programs alone"
