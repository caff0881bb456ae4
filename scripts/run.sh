#!/usr/bin/env bash
# Installs what is missing, builds KARVELO and starts it. It builds only the application, in a
# build folder of its own, so it neither rebuilds the tests nor undoes the test command's build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/ccache.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARVELO_BENCHMARKS=OFF "${compiler_launcher[@]}" >/dev/null
cmake --build build-run -j "$(nproc)" --target karvelo
exec build-run/app/karvelo "$@"
