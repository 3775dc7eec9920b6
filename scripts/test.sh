#!/usr/bin/env bash
# Sets up and runs every test twice: in the optimised build, then in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Starts its own X server for the device tests.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

display_file=$(mktemp)
# -noreset: by default the server resets whenever its last client leaves, and a test that connects
# during the reset fails to open its display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"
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
