#!/usr/bin/env bash
# Builds and runs every test: the native suites (plain, then under AddressSanitizer +
# UndefinedBehaviorSanitizer, then the concurrency suites under ThreadSanitizer), a short run of
# every fuzz target, and the web user interface's unit and browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
source scripts/ccache.sh
build() {  # build <dir> <cmake options...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${compiler_launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== native tests"
build build
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== native tests under AddressSanitizer + UndefinedBehaviorSanitizer"
build build-asan -DKARVELO_SANITIZE=ON -DKARVELO_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure

echo "== concurrency tests under ThreadSanitizer"
# Only the concurrency suites run under ThreadSanitizer, so only they are built for it.
tsan_targets=$(find diag-core app -name '*_concurrency_test.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug "${compiler_launcher[@]}" -DKARVELO_TSAN=ON -DKARVELO_BENCHMARKS=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-tsan -j "$jobs" --target $tsan_targets
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$jobs" -L concurrency --output-on-failure --no-tests=ignore

echo "== fuzz targets, about 20 seconds each on their corpus"
# Built with clang in build-fuzz only; any crash, leak, hang or sanitizer report fails the tests.
bash scripts/fuzz.sh 20

if [ -f ui/package.json ]; then
  echo "== user interface unit tests"
  (cd ui && npm test --silent && npm run lint --silent)
  if [ -d ui/e2e ]; then
    echo "== browser tests"
    bash scripts/e2e.sh build/app/karvelo
  fi
fi
