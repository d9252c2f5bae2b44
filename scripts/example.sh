#!/usr/bin/env bash
# Sets up what the build needs, builds both programs (without the tests) and
# runs the chain on the bundled example, printing the Lua it makes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target vesk2lua veskpp >/dev/null
cd examples/game
../../build/src/veskpp -I inc main.vesk | ../../build/src/vesk2lua
