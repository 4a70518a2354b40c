#!/usr/bin/env bash
# Builds in Release and prints medians and ratios, measured side by side in
# one run. The machine is noisy: compare ratios, not absolute times.
#   bench/run.sh [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vistrel_install_missing python3
vistrel_build build-release -DCMAKE_BUILD_TYPE=Release -DVISTREL_BENCH=ON -DVISTREL_TESTS=OFF
reps=${1:-5}
json=build-release/bench.json
inputs=build-release/bench-inputs
rm -rf "$inputs"; mkdir -p "$inputs"
bench=build-release/bench/vistrel_bench
export QT_QPA_PLATFORM=offscreen
"$bench" --make-inputs "$inputs" 2>/dev/null
"$bench" "$inputs" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1
"$bench" --memory "$inputs" > build-release/memory.txt 2>/dev/null
rm -rf "$inputs"
python3 bench/table.py "$json" build-release/memory.txt
