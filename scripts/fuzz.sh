#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in
# build-fuzz and runs each of them for SECONDS on its corpus, as many at once as there are cores.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]      default: 20 seconds, every target
#   WORKERS=N bash scripts/fuzz.sh ...              N processes per target (default 1)
#
# Each target starts from its seed corpus in the repository (<folder>/fuzz/corpus/<target>/) and
# keeps what it finds in build-fuzz/corpus/<target>/, so a later run goes on from there. A crash,
# leak, time-out, out-of-memory or sanitizer report fails the run; the input that caused it is
# left in build-fuzz/findings/<target>/ (copy it into the seed corpus once the fault is fixed).
# The executions of every target are printed at the end (the sum of its workers). Workers of one
# target share its working corpus and take up each other's finds as they go.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
jobs=$(nproc)
workers=${WORKERS:-1}
source scripts/ccache.sh

# Only this folder is built with clang; every other build stays on the default compiler.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug "${compiler_launcher[@]}" \
  -DKARVELO_FUZZ=ON -DKARVELO_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzzers

mapfile -t sources < <(find diag-core/fuzz app/fuzz -maxdepth 1 -name '*_fuzz.cpp' | sort)
targets=()
for source in "${sources[@]}"; do
  name=$(basename "$source" .cpp)
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  targets+=("$(dirname "$source"):$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no such target: $*" >&2; exit 2; }

logs=build-fuzz/logs
mkdir -p "$logs"
run_one() {  # run_one <folder>:<name> <worker>
  local target=$1 worker=$2
  local folder=${target%%:*} name=${target##*:}
  local corpus=build-fuzz/corpus/$name findings=build-fuzz/findings/$name
  mkdir -p "$corpus" "$findings"
  # Entropic scheduling weighs every feature of every run, which costs these targets (whose
  # inputs run the whole application) about a fifth of their time; a smaller quarantine and
  # shorter allocation stacks keep the memory of long runs flat.
  local options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
                 -entropic=0 -artifact_prefix="$findings/")
  [ -f "$folder/$name.dict" ] && options+=(-dict="$folder/$name.dict")
  # Leaks are findings too; the seed corpus is only read, new inputs go to the working corpus.
  local status=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=16:malloc_context_size=10 \
  UBSAN_OPTIONS=print_stacktrace=1 \
    nice build-fuzz/fuzz/"$name" "${options[@]}" "$corpus" "$folder/corpus/$name" >"$logs/$name.$worker.log" 2>&1 || status=$?
  echo "$status" >"$logs/$name.$worker.status"
}

echo "== fuzzing ${#targets[@]} targets for ${seconds} s each, ${workers} worker(s) each, ${jobs} at a time"
names=()
for target in "${targets[@]}"; do
  names+=("${target##*:}")
  for worker in $(seq 1 "$workers"); do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    rm -f "$logs/${target##*:}.$worker.status"
    run_one "$target" "$worker" &
  done
done
wait

failed=()
for name in "${names[@]}"; do
  total=0
  for worker in $(seq 1 "$workers"); do
    log=$logs/$name.$worker.log
    if [ "$(cat "$logs/$name.$worker.status" 2>/dev/null)" != 0 ]; then
      # A run stopped by hand (Ctrl-C, SIGINT) ends with its statistics and is no finding.
      if grep -q 'libFuzzer: run interrupted' "$log" && ! grep -qE 'ERROR|runtime error|Test unit written' "$log"; then
        echo "$name.$worker: stopped before its time"
      else
        failed+=("$name.$worker")
      fi
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    total=$((total + ${runs:-0}))
  done
  printf '%-28s %12s executions\n' "$name" "$total"
done
if [ ${#failed[@]} -gt 0 ]; then
  for name in "${failed[@]}"; do
    echo "== finding in ${name%.*} (log: $logs/$name.log, input: build-fuzz/findings/${name%.*}/)"
    grep -E 'ERROR|SUMMARY|runtime error|==ERROR|Test unit written' "$logs/$name.log" | head -20 || true
  done
  echo "fuzz: ${#failed[@]} of ${#names[@]} targets failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: every target ran without a finding"
