#!/usr/bin/env bash
# Sets up and runs every test twice: in the optimised build, then in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Starts its own X server for the device tests.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

x_folder=$(mktemp -d)
x_server_pid=
trap 'kill "$x_server_pid" 2>/dev/null; rm -rf "$x_folder"' EXIT
source scripts/x_server.sh
start_x_server 1280x1024x24 "$x_folder" || exit 1
echo "X server on $DISPLAY"

status=0
(cd build && ctest --output-on-failure -j"$(nproc)") || status=1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOR_SANITIZE=ON -DZOR_BUILD_BENCHMARKS=OFF &&
  cmake --build build-asan -j"$(nproc)" &&
  (cd build-asan && ctest --output-on-failure -j"$(nproc)") || status=1

if [ "$status" -eq 0 ]; then
  echo "All tests passed, with and without sanitizers."
else
  echo "Some tests failed." >&2
fi
exit "$status"
