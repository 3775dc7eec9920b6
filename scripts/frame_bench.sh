#!/usr/bin/env bash
# Measures what a frame of the game costs on this machine's Vulkan driver, next to vkcube at the
# same size in the same run: frames per second and CPU milliseconds per frame while the game sits
# on its first level and while it slides blocks, and the time from start to the headless
# screenshot. Starts its own X server; the validation layer is hidden from the loader, and Mesa's
# overlay layer counts the frames.
#
#   scripts/frame_bench.sh                 five runs of each, the medians printed
#   RUNS=9 MEASURE_SECONDS=20 scripts/frame_bench.sh
#
# Every run of the game starts on the level of the README's picture: the game seeds its level choice
# with the clock, which a preloaded library holds at one second.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-5}
SETTLE_SECONDS=${SETTLE_SECONDS:-8}
MEASURE_SECONDS=${MEASURE_SECONDS:-10}
WIDTH=800
HEIGHT=800
WINDOW_TITLE="ZOR 2025"
# One slide key every this many seconds while sliding; the level restarts every RESTART_EVERY keys,
# so that a solved or failed level does not stop the slides.
SLIDE_INTERVAL=0.4
SLIDE_KEYS=(w d s a Tab w a Shift_L)
RESTART_EVERY=16
OVERLAY_PERIOD_MS=500
FIXED_LEVEL_SEED_TIME=1023

scripts/setup.sh >/dev/null
cmake -S . -B build -DZOR_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build -j"$(nproc)" --target zor fixedlevelseed >/dev/null
game=(env LD_PRELOAD="$PWD/build/benchmarks/libfixedlevelseed.so" FIXED_LEVEL_SEED_TIME="$FIXED_LEVEL_SEED_TIME" build/zor)

work=$(mktemp -d)
x_server_pid=
trap 'kill "$x_server_pid" 2>/dev/null; rm -rf "$work"' EXIT
source scripts/x_server.sh
start_x_server 1280x1024x24 "$work"
export VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation
export SDL_AUDIODRIVER=dummy
ticks_per_second=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Frames the overlay counted in its samples from line $2 on.
frames_since() { tail -n +"$(($2 + 1))" "$1" | awk -F, -v period="$OVERLAY_PERIOD_MS" '{n += $3 * period / 1000} END {printf "%.1f", n}'; }

# measure NAME [--slide] COMMAND...: starts the command with the overlay layer, lets it settle,
# then prints "NAME fps cpu_ms_per_frame" over MEASURE_SECONDS.
measure() {
  local name=$1 slide=0
  shift
  if [ "$1" = --slide ]; then
    slide=1
    shift
  fi
  local fps_file="$work/$name.fps"
  VK_INSTANCE_LAYERS=VK_LAYER_MESA_overlay \
    VK_LAYER_MESA_OVERLAY_CONFIG="output_file=$fps_file,fps,fps_sampling_period=$OVERLAY_PERIOD_MS,no_display" \
    "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  sleep "$SETTLE_SECONDS"
  if ! kill -0 "$pid" 2>/dev/null || [ ! -s "$fps_file" ]; then
    echo "$name did not run (no frames counted); its output:" >&2
    cat "$work/$name.log" >&2
    exit 1
  fi
  local slider=""
  if [ "$slide" -eq 1 ]; then
    local window
    window=$(xdotool search --sync --name "$WINDOW_TITLE" | head -n 1)
    (
      for ((k = 1; ; ++k)); do
        xdotool key --window "$window" "${SLIDE_KEYS[k % ${#SLIDE_KEYS[@]}]}"
        ((k % RESTART_EVERY == 0)) && xdotool key --window "$window" r
        sleep "$SLIDE_INTERVAL"
      done
    ) &
    slider=$!
  fi
  local lines_before ticks_before ticks_after
  lines_before=$(wc -l <"$fps_file")
  ticks_before=$(cpu_ticks "$pid")
  sleep "$MEASURE_SECONDS"
  ticks_after=$(cpu_ticks "$pid")
  local frames
  frames=$(frames_since "$fps_file" "$lines_before")
  [ -n "$slider" ] && kill "$slider"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v name="$name" -v frames="$frames" -v seconds="$MEASURE_SECONDS" -v ticks=$((ticks_after - ticks_before)) \
    -v hz="$ticks_per_second" 'BEGIN {printf "%s %.1f %.2f\n", name, frames / seconds, ticks * 1000 / hz / frames}'
}

# Seconds from start to exit of a command, on the wall clock; fails with the command.
wall_seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/wall.log" 2>&1 || { cat "$work/wall.log" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f\n", b - a}'
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

results="$work/results"
for ((run = 1; run <= RUNS; ++run)); do
  measure vkcube vkcube --width "$WIDTH" --height "$HEIGHT" >>"$results"
  measure idle "${game[@]}" >>"$results"
  measure sliding --slide "${game[@]}" >>"$results"
  seconds=$(wall_seconds "${game[@]}" --run_headless --filename "$work/headless")
  echo "headless_game $seconds" >>"$results"
  seconds=$(wall_seconds vkcube --width "$WIDTH" --height "$HEIGHT" --c 1)
  echo "headless_vkcube $seconds" >>"$results"
done

column_median() { awk -v name="$1" -v col="$2" '$1 == name {print $col}' "$results" | median; }

vkcube_cpu=$(column_median vkcube 3)
echo "Frames at ${WIDTH} x ${HEIGHT} on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), validation layer off"
echo "median of $RUNS runs, each measured over ${MEASURE_SECONDS} s after ${SETTLE_SECONDS} s of start-up"
declare -A LABELS=([vkcube]="vkcube" [idle]="game, first level" [sliding]="game, sliding blocks")
printf '%-26s %10s %14s %14s\n' "" "frames/s" "CPU ms/frame" "CPU x vkcube"
for row in vkcube idle sliding; do
  cpu=$(column_median "$row" 3)
  printf '%-26s %10.1f %14.2f %14.1f\n' "${LABELS[$row]}" "$(column_median "$row" 2)" "$cpu" \
    "$(awk -v a="$cpu" -v b="$vkcube_cpu" 'BEGIN {print a / b}')"
done
headless_game=$(column_median headless_game 2)
headless_vkcube=$(column_median headless_vkcube 2)
printf 'start to headless screenshot: game %.2f s, vkcube --c 1 %.2f s (%.1f x)\n' "$headless_game" "$headless_vkcube" \
  "$(awk -v a="$headless_game" -v b="$headless_vkcube" 'BEGIN {print a / b}')"
