#!/usr/bin/env bash
# Keeps the case times of the last whole run of each build as the times a fresh build
# folder starts from (see the Makefile's CTestCostData rule).
set -euo pipefail
cd "$(dirname "$0")/.."
for pair in release:build asan:build-asan; do
    data=${pair#*:}/Testing/Temporary/CTestCostData.txt
    [ -f "$data" ] || continue
    # Each line is "name runs seconds"; the list of failed cases after "---" stays out.
    awk '/^---/ { exit } NF >= 3 { t = $NF; NF -= 2; printf "%s 1 %.1f\n", $0, t }' "$data" \
        > "tests/support/${pair%%:*}-case-costs.txt"
done
