#!/usr/bin/env bash
# Fuzzes both programs, and replays the saved findings in fuzz/regressions.
#
#   fuzz/run.sh --short                      about a minute in all (part of scripts/test.sh)
#   fuzz/run.sh --long SECONDS [--workers N] every fuzzer for SECONDS, N processes each
#
# It builds what it needs: the libFuzzer harnesses in build-fuzz (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer) and the two programs for
# AFL++ in build-afl (afl-clang-lto or afl-clang-fast, with the sanitizers).
# The grown corpora and the findings stay under build-fuzz/work and
# build-afl/work.  It fails when a fuzzer makes a finding, when a saved
# regression input still fails, or when a fuzzer cannot run.
# VESK_FUZZ_AFL=0 leaves AFL++ out, for machines where it cannot run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
fuzz_build="$root/build-fuzz"
afl_build="$root/build-afl"

usage() {
  echo "usage: $0 --short | --long SECONDS [--workers N]" >&2
  exit 2
}

mode=""
seconds=0
workers=1
while [ $# -gt 0 ]; do
  case "$1" in
    --short) mode=short; shift ;;
    --long) [ $# -ge 2 ] || usage; mode=long; seconds=$2; shift 2 ;;
    --workers) [ $# -ge 2 ] || usage; workers=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$mode" ] || usage
[[ "$seconds" =~ ^[0-9]+$ && "$workers" =~ ^[1-9][0-9]*$ ]] || usage
if [ "$mode" = short ]; then
  libfuzzer_seconds=15
  afl_seconds=10
else
  libfuzzer_seconds=$seconds
  afl_seconds=$seconds
fi
use_afl=${VESK_FUZZ_AFL:-1}

# harness name, and the dictionary of its program
libfuzzer_harnesses=(tokenizer_vesk2lua tokenizer_veskpp run_vesk2lua run_veskpp)
dictionary_of() { case "$1" in *veskpp) echo "$here/dict/veskpp.dict" ;; *) echo "$here/dict/vesk2lua.dict" ;; esac; }

# One run at a time in a checkout: a second one waits, rather than building
# into the same directories and clearing the first one's findings.
mkdir -p "$fuzz_build"
exec 9>"$fuzz_build/run.lock"
if ! flock -n 9; then
  echo "== waiting for the other fuzz run in this checkout"
  flock 9
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
jobs=$(nproc)

echo "== building the libFuzzer harnesses in build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_FUZZ=ON -DVESK_SANITIZE=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$fuzz_build" -j "$jobs" --target "${libfuzzer_harnesses[@]}" isolate_selftest >/dev/null

# Builds both programs for AFL++ with the compiler $1 (and $1++); false
# when that compiler cannot build them here.
build_for_afl() {
  local cc=$1
  command -v "$cc" >/dev/null && command -v "$cc++" >/dev/null || return 1
  if [ -f "$afl_build/CMakeCache.txt" ] && ! grep -q "CMAKE_CXX_COMPILER:.*/$cc++\$" "$afl_build/CMakeCache.txt"; then
    rm -rf "$afl_build"  # made with the other compiler
  fi
  CC=$cc CXX=$cc++ AFL_QUIET=1 cmake -S "$root" -B "$afl_build" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE=ON -DBUILD_TESTING=OFF >"$fuzz_build/work/build-afl.log" 2>&1 &&
    AFL_QUIET=1 cmake --build "$afl_build" -j "$jobs" --target vesk2lua veskpp >>"$fuzz_build/work/build-afl.log" 2>&1
}

afl_cc=""
if [ "$use_afl" != 0 ]; then
  mkdir -p "$fuzz_build/work"
  command -v afl-fuzz >/dev/null || {
    echo "error: afl-fuzz is missing; install afl++, or set VESK_FUZZ_AFL=0" >&2
    exit 1
  }
  # afl-clang-lto instruments best, but needs a matching LLVM linker.
  for cc in afl-clang-lto afl-clang-fast; do
    echo "== building the programs for AFL++ in build-afl ($cc)"
    if build_for_afl "$cc"; then
      afl_cc=$cc
      break
    fi
  done
  [ -n "$afl_cc" ] || {
    echo "error: neither afl-clang-lto nor afl-clang-fast could build the programs (see build-fuzz/work/build-afl.log); set VESK_FUZZ_AFL=0 to leave AFL++ out" >&2
    exit 1
  }
fi

failures=()

# ---- the isolation of whole-program runs must tell a finding from a normal end ----
echo "== checking that isolated runs tell findings apart"
selftest_dir="$fuzz_build/work/selftest"
rm -rf "$selftest_dir"
mkdir -p "$selftest_dir"
selftest() {  # expected outcome (pass or finding), input, options
  local expected=$1 input=$2 status=0
  shift 2
  printf '%s' "$input" >"$selftest_dir/$input"
  (cd "$selftest_dir" && VESK_FUZZ_CHILD_RSS_MB=200 "$fuzz_build/fuzz/isolate_selftest" "$@" "$input") \
    >"$selftest_dir/$input.log" 2>&1 || status=$?
  if [ "$expected" = pass ] && [ "$status" -ne 0 ]; then
    failures+=("isolated run of \"$input\" should pass, ended with $status (see $selftest_dir/$input.log)")
  elif [ "$expected" = finding ] && [ "$status" -eq 0 ]; then
    failures+=("isolated run of \"$input\" should be a finding, passed (see $selftest_dir/$input.log)")
  fi
}
for input in fine exit0 exit1; do selftest pass "$input" -timeout=60; done
for input in exit2 leak overflow signal memory; do selftest finding "$input" -timeout=60; done
selftest finding hang -timeout=2

# ---- saved findings: each must pass now ----
echo "== replaying fuzz/regressions"
replay_log="$fuzz_build/work/replay.log"
mkdir -p "$fuzz_build/work"
: >"$replay_log"
for h in "${libfuzzer_harnesses[@]}"; do
  [ -d "$here/regressions/$h" ] || continue
  for f in "$here/regressions/$h"/*; do
    [ -f "$f" ] || continue
    if ! "$fuzz_build/fuzz/$h" -timeout=10 -rss_limit_mb=4096 "$f" >>"$replay_log" 2>&1; then
      failures+=("regression $h/$(basename "$f") still fails (see $replay_log)")
    fi
  done
done
if [ -n "$afl_cc" ]; then
  for program in vesk2lua veskpp; do
    [ -d "$here/regressions/afl_$program" ] || continue
    for f in "$here/regressions/afl_$program"/*; do
      [ -f "$f" ] || continue
      status=0
      (
        cd "$here/include"
        args=()
        [ "$program" = veskpp ] && args=(-I inc -D HP=100 -D EMPTY)
        ASAN_OPTIONS=abort_on_error=1:detect_leaks=0 UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1 \
          timeout 10 "$afl_build/src/$program" "${args[@]}" "$f" /dev/null
      ) >>"$replay_log" 2>&1 || status=$?
      if [ "$status" -gt 1 ]; then
        failures+=("regression afl_$program/$(basename "$f") still fails with status $status (see $replay_log)")
      fi
    done
  done
fi

# ---- fuzzing, every fuzzer at once ----
pids=()
names=()

# The seeds of a harness or program, gathered into one folder: its own in
# fuzz/corpus, and the inputs of the golden tests of its program, which
# stay in tests/golden only.
# Each fuzzer gets a folder of its own (the second argument): libFuzzer's
# run_veskpp and AFL++'s veskpp gather the same seeds at the same time.
seeds_of() {  # harness (run_X or tokenizer_X), fuzzer; prints the folder
  local h=$1 dir="$fuzz_build/work/seeds/$2-$1" suite file
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$here/corpus/$h"/* "$dir"/
  local suites=(vesk2lua)
  [[ $h == *veskpp ]] && suites=(veskpp chain)
  for suite in "${suites[@]}"; do
    while IFS= read -r -d '' file; do
      cp "$file" "$dir/golden-$suite-$(basename "$file")"
    done < <(find "$root/tests/golden/$suite" -name '*.vesk' -print0)
  done
  echo "$dir"
}

run_libfuzzer() {
  local h=$1 work="$fuzz_build/work/$1" seeds
  rm -rf "$work/findings" "$work"/fuzz-*.log
  mkdir -p "$work/corpus" "$work/findings"
  seeds=$(seeds_of "$h" libfuzzer)
  local options=(-max_total_time="$libfuzzer_seconds" -timeout=10 -rss_limit_mb=4096 -max_len=8192
                 -close_fd_mask=3 -print_final_stats=1 -dict="$(dictionary_of "$h")"
                 -artifact_prefix="$work/findings/")
  [ "$workers" -gt 1 ] && options+=(-jobs="$workers" -workers="$workers")
  cd "$work"
  "$fuzz_build/fuzz/$h" "${options[@]}" "$work/corpus" "$seeds" >"$work/log" 2>&1
}

run_afl() {
  local program=$1 work="$afl_build/work/$1" seeds
  rm -rf "$work"
  mkdir -p "$work"
  seeds=$(seeds_of "run_$program" afl)
  local args=()
  [ "$program" = veskpp ] && args=(-I inc -D HP=100 -D EMPTY)
  cd "$here/include"
  export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1 \
    AFL_FAST_CAL=1 AFL_QUIET=1
  local i secondaries=()
  for ((i = 1; i < workers; i++)); do
    afl-fuzz -S "s$i" -i "$seeds" -o "$work/out" -x "$(dictionary_of "$program")" \
      -m none -t 5000 -V "$afl_seconds" -- "$afl_build/src/$program" "${args[@]}" @@ /dev/null >"$work/log.s$i" 2>&1 &
    secondaries+=($!)
  done
  local status=0
  afl-fuzz -M main -i "$seeds" -o "$work/out" -x "$(dictionary_of "$program")" \
    -m none -t 5000 -V "$afl_seconds" -- "$afl_build/src/$program" "${args[@]}" @@ /dev/null >"$work/log" 2>&1 || status=$?
  for pid in "${secondaries[@]}"; do wait "$pid" || status=$?; done
  return $status
}

echo "== fuzzing: libFuzzer ${libfuzzer_seconds}s per harness${afl_cc:+, AFL++ ${afl_seconds}s per program}, $workers process(es) each"
for h in "${libfuzzer_harnesses[@]}"; do
  run_libfuzzer "$h" &
  pids+=($!)
  names+=("$h")
done
if [ -n "$afl_cc" ]; then
  for program in vesk2lua veskpp; do
    run_afl "$program" &
    pids+=($!)
    names+=("afl_$program")
  done
fi

for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  name=${names[$i]}
  case "$name" in
    afl_*)
      program=${name#afl_}
      out="$afl_build/work/$program/out"
      if [ "$status" -ne 0 ] || ! compgen -G "$out/*/fuzzer_stats" >/dev/null; then
        failures+=("AFL++ on $program did not run (status $status, see $afl_build/work/$program/log)")
        continue
      fi
      found=$(find "$out"/*/crashes "$out"/*/hangs -type f -name 'id:*' 2>/dev/null | sort || true)
      execs=$(awk '/^execs_done/ { n += $3 } END { print n + 0 }' "$out"/*/fuzzer_stats)
      echo "   $name: $execs runs"
      [ -z "$found" ] || failures+=("AFL++ on $program found:"$'\n'"$found")
      ;;
    *)
      work="$fuzz_build/work/$name"
      found=$(find "$work/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
      runs=$({ grep -h 'stat::number_of_executed_units' "$work"/log "$work"/fuzz-*.log 2>/dev/null || true; } |
             awk '{ n += $2 } END { print n + 0 }')
      echo "   $name: $runs runs"
      if [ -n "$found" ]; then
        failures+=("$name found (log: $work/log):"$'\n'"$found")
      elif [ "$status" -ne 0 ]; then
        failures+=("$name ended with status $status (see $work/log)")
      fi
      ;;
  esac
done

if [ ${#failures[@]} -ne 0 ]; then
  echo "== fuzzing FAILED" >&2
  printf '%s\n' "${failures[@]}" >&2
  echo "Save each new finding under fuzz/regressions/<harness>/ once understood (see fuzz/README.md)." >&2
  exit 1
fi
echo "== fuzzing passed: no findings, every regression input passes"
