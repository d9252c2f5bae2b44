#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the build with
# the plain paths only (VESK_FAST_PATHS=OFF) against it, at each SIMD
# level too (VESK_SIMD), the sanitizer build, a short fuzz run and a tiny
# benchmark run.  Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"

echo "== build with the plain paths only: the golden suite, and the same output as the fast paths"
cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FAST_PATHS=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build build-plain -j "$jobs"
ctest --test-dir build-plain --no-tests=error --output-on-failure -j "$jobs" -L golden
python3 tests/fastpaths/compare.py build/src build-plain/src
python3 tests/fastpaths/sweep.py --quick build-plain/src build/src

echo "== each SIMD level of the scans (VESK_SIMD): the golden suite, and the same output as the plain paths"
for level in avx2 sse2 none; do
  VESK_SIMD=$level ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs" -L golden
  VESK_SIMD=$level python3 tests/fastpaths/compare.py build/src build-plain/src
done

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no-sanitizer

if [ -x fuzz/run.sh ]; then
  echo "== short fuzz run"
  fuzz/run.sh --short
fi
if [ -x bench/run.sh ]; then
  echo "== benchmark at a tiny size (proves that it runs; figures mean nothing here)"
  bench/run.sh --tiny
fi
echo "== all tests passed"
