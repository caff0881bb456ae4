#!/usr/bin/env bash
# Installs what is missing, builds KARVELO and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/app/karvelo ]; then
  exec build/app/karvelo "$@"
fi
echo "KARVELO is built; the application window is not part of this build yet." >&2
