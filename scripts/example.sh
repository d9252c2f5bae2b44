#!/usr/bin/env bash
# Sets up what is missing, builds both programs and runs the chain on the
# bundled example, printing the Lua it makes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vesk2lua veskpp >/dev/null
cd examples/game
../../build/src/veskpp -I inc main.vesk | ../../build/src/vesk2lua
