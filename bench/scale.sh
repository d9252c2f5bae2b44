#!/usr/bin/env bash
# The scaling tables of the benchmark: bench/run.sh --scaling.
exec "$(cd "$(dirname "$0")" && pwd)/run.sh" --scaling "$@"
