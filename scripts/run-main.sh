#!/usr/bin/env bash
# Installs the dependencies, builds Tarvex in Release and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_TESTS=OFF -DTARVEX_BENCH=ON
cmake --build build/release
build/release/demo/tarvexdemo
