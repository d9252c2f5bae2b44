#!/usr/bin/env bash
# The benchmark of veskpp and vesk2lua: speed beside their peers on the same
# bytes, peak memory through a pipe, and (with --scaling) the cost in every
# direction an input grows.  Figures are printed as Markdown tables.
#
#   bench/run.sh            ~50 MB of each input, 5 runs, then 1 GB through a pipe
#   bench/run.sh --tiny     a few hundred KB: proves that it runs (CI)
#   bench/run.sh --size MB  another size; --runs N, --stream MB, --no-memory
#   bench/run.sh --scaling  the scaling tables (also bench/scale.sh)
#   bench/run.sh --checks DIR  what vesk2lua's checks cost, against DIR/vesk2lua
#                           built with -DVESK_VALUE_CHECKS=OFF
#
# The programs are taken from ../build/src, or from $VESK_BIN.  Generated
# files go to a temporary directory ($VESK_BENCH_TMP, else /tmp) and are
# removed afterwards (--keep keeps them).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# A large stack limit raises the room for command-line arguments (the -I
# series); Linux caps that room at 6 MB whatever the limit.
ulimit -s unlimited 2>/dev/null || true
if ! command -v python3 >/dev/null; then
  echo "run.sh: the benchmark needs python3, which is not installed" >&2
  exit 1
fi
exec python3 "$here/bench.py" "$@"
