#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh             the normal build in build/
#   ./test.sh --sanitize  the whole suite under AddressSanitizer + UBSan in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
vistrel_install_missing

if [ "${1:-}" = "--sanitize" ]; then
  vistrel_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVISTREL_SANITIZE=ON
  cd build-sanitize
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  exec ctest --output-on-failure -j2
fi

vistrel_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd build
exec ctest --output-on-failure -j2
