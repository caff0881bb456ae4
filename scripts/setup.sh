#!/usr/bin/env bash
# Installs everything the build, the application and the tests need on Debian 12 (run as root).
# Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ccache curl
  clang-14 libclang-rt-14-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xvfb xauth imagemagick
  fonts-dejavu-core  # DejaVu Sans, embedded in the PDF report for letters Helvetica lacks
  poppler-utils  # pdftotext and pdfinfo: the report tests read the PDFs they write back
  nodejs npm chromium
)

missing=()
for p in "${packages[@]}"; do
  # nodejs from another source than Debian's may bring its own npm; either is fine.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  if [ "$p" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The web user interface's packages, from its committed lock; skipped when already current.
bash scripts/ui-packages.sh
