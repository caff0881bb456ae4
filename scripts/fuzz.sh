#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in
# build-fuzz and runs each of them for SECONDS on its corpus, as many at once as there are cores.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]      default: 20 seconds, every target
#
# Each target starts from its seed corpus in the repository (<folder>/fuzz/corpus/<target>/) and
# keeps what it finds in build-fuzz/corpus/<target>/, so a later run goes on from there. A crash,
# leak, time-out, out-of-memory or sanitizer report fails the run; the input that caused it is
# left in build-fuzz/findings/<target>/ (copy it into the seed corpus once the fault is fixed).
# The executions of every target are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
jobs=$(nproc)
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# Only this folder is built with clang; every other build stays on the default compiler.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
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
run_one() {  # run_one <folder>:<name>
  local folder=${1%%:*} name=${1##*:}
  local corpus=build-fuzz/corpus/$name findings=build-fuzz/findings/$name
  mkdir -p "$corpus" "$findings"
  local options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
                 -artifact_prefix="$findings/")
  [ -f "$folder/$name.dict" ] && options+=(-dict="$folder/$name.dict")
  # Leaks are findings too; the seed corpus is only read, new inputs go to the working corpus.
  local status=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    nice build-fuzz/fuzz/"$name" "${options[@]}" "$corpus" "$folder/corpus/$name" >"$logs/$name.log" 2>&1 || status=$?
  echo "$status" >"$logs/$name.status"
}

echo "== fuzzing ${#targets[@]} targets for ${seconds} s each, ${jobs} at a time"
names=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$logs/${target##*:}.status"
  run_one "$target" &
  names+=("${target##*:}")
done
wait

failed=()
for name in "${names[@]}"; do
  [ "$(cat "$logs/$name.status" 2>/dev/null)" = 0 ] || failed+=("$name")
done

for name in "${names[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -1)
  printf '%-28s %12s executions\n' "$name" "${runs:-?}"
done
if [ ${#failed[@]} -gt 0 ]; then
  for name in "${failed[@]}"; do
    echo "== finding in $name (log: $logs/$name.log, input: build-fuzz/findings/$name/)"
    grep -E 'ERROR|SUMMARY|runtime error|==ERROR|Test unit written' "$logs/$name.log" | head -20 || true
  done
  echo "fuzz: ${#failed[@]} of ${#names[@]} targets failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: every target ran without a finding"
