#!/usr/bin/env bash
# Builds the optimised build and runs the level-solver benchmark: the game's solver against the
# literal form of its rules, with the speed-up per level. Arguments go to Google Benchmark
# (for example --benchmark_filter=solver/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOR_BUILD_BENCHMARKS=ON
cmake --build build -j"$(nproc)" --target solver_benchmark
exec build/benchmarks/solver_benchmark "$@"
