#!/usr/bin/env bash
# Runs the real program under the X server of $DISPLAY and checks what it shows and prints.
#
#   program_test.sh ZOR_EXECUTABLE headless      headless frames: screenshot, pixels, no reports, and
#                                                the camera and renderer files changing the frame
#   program_test.sh ZOR_EXECUTABLE session       a game played with xdotool, screenshots during play
#   program_test.sh ZOR_EXECUTABLE level_loads   hundreds of level loads in one run
#
# Each run happens in a tree of its own (a CMakeLists.txt that ends the asset search, the program
# as build/zor, the shipped assets linked in) whose levels the scenario may replace by its own.
# The validation layer is on wherever it is installed. Waits are generous and nothing is timed:
# the checks look at what the program did, never at how long it took.
set -uo pipefail

zor=$1
scenario=$2
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
images() { python3 "$here/images.py" "$@" || failures=$((failures + 1)); }
source "$repo/scripts/x_server.sh"
failures=0

top=$(mktemp -d /tmp/zor-program-XXXXXX)
x_server_pid=
cleanup() {
  [ -z "$x_server_pid" ] || kill "$x_server_pid" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$top"
}
trap cleanup EXIT
mkdir -p "$top/build" "$top/assets"
: >"$top/CMakeLists.txt"
cp "$zor" "$top/build/zor"
for folder in settings shaders textures HUD "3d objects" audio pages levels; do
  ln -s "$repo/assets/$folder" "$top/assets/$folder"
done
export SDL_AUDIODRIVER=dummy

# The same level for every difficulty but Medium. Seen from the starting camera (on +z, looking
# at the centre of the scene): the player in the middle, the goal up at the right and far, a
# movable block low at the left, an immovable one high. A D W S D Shift W Tab solves it; the first
# A slides only the player, from the centre to the left wall.
SOLVABLE='----G
-I---
-----
-----
-----

-----
-----
-----
-----
-----

-----
-----
--P--
-----
-----

-----
-----
-----
-----
-----

-----
-----
M----
-----
-----'
# Tab lifts the movable block into the goal before the player can get there.
FAILING='-----
-----
--G--
-----
-----

-----
-----
-----
-----
-----

-----
-----
-----
-----
-----

-----
-----
-----
-----
-----

P----
-----
--M--
-----
-----'

use_own_levels() {
  rm "$top/assets/levels"
  for difficulty in Easy Medium Hard Impossible; do
    mkdir -p "$top/assets/levels/$difficulty"
    printf '%s\n' "$SOLVABLE" >"$top/assets/levels/$difficulty/level1.txt"
  done
  printf '%s\n' "$FAILING" >"$top/assets/levels/Medium/level1.txt"
}

# Reports of the validation layer and fatal errors, which no run may print.
check_output() {
  local out=$1
  if grep -E '^(ERROR:   messageIdNumber\[|WARNING: messageIdNumber\[|ERROR:   )' "$out"; then
    echo "FAILED: the run reported the lines above"
    failures=$((failures + 1))
  else
    echo "ok: no validation report and no error in the output"
  fi
}

check_status() {
  if [ "$1" -eq 0 ]; then
    echo "ok: the program ended with status 0"
  else
    echo "FAILED: the program ended with status $1"
    failures=$((failures + 1))
  fi
}

# Keys and the mouse go to an X server of the scenario's own, where no other test's window takes
# the focus or holds a modifier key.
own_x_server() {
  if ! start_x_server 1024x1024x24 "$top"; then
    echo "FAILED: Xvfb did not start"
    exit 1
  fi
}

# Starts the game in the background on an X server of its own and waits for its window; sets pid
# and window.
start_game() {
  own_x_server
  (cd "$top" && exec build/zor >"$top/out.txt" 2>"$top/err.txt") &
  pid=$!
  window=$(timeout 300 xdotool search --sync --name '^ZOR 2025$' | head -n 1)
  if [ -z "$window" ]; then
    echo "FAILED: no game window"
    cat "$top/out.txt" "$top/err.txt"
    exit 1
  fi
  # The first frames, with their uploads, come slowly under the validation layer.
  sleep 8
}

key() {
  xdotool key --window "$window" "$@"
  # Slides take half a second of game time; frames come slowly under the validation layer.
  sleep 4
}

shot() { import -window "$window" -depth 8 "$top/$1.ppm"; }

# Waits for the game to end by itself (after Escape) and checks how.
finish_game() {
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 300 ]; do
    sleep 1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAILED: the game is still running after Escape"
    kill "$pid"
    failures=$((failures + 1))
  fi
  wait "$pid"
  check_status $?
  check_output "$top/out.txt"
}

# One headless frame, the program's arguments after the first: its output in $top/NAME.out.txt
# and its screenshot, which must exist, in $top/NAME.ppm.
run_headless() {
  local name=$1
  shift
  (cd "$top" && build/zor --run_headless "$@" >"$top/$name.out.txt" 2>"$top/$name.err.txt")
  check_status $?
  check_output "$top/$name.out.txt"
  if ! grep -qx "Screenshot saved to disk" "$top/$name.out.txt" || [ ! -f "$top/$name.ppm" ]; then
    echo "FAILED: no screenshot $name.ppm"
    cat "$top/$name.out.txt" "$top/$name.err.txt"
    exit 1
  fi
}

case "$scenario" in
  headless)
    use_own_levels
    run_headless screenshot
    shot=$top/screenshot.ppm
    images size "$shot" 800 800
    # HUD texts: "Difficulty:" and "Easy" at the top left, the move counter at the top right, the
    # help hint at the bottom left; the empty middle of the top edge has none.
    images shows "$shot" 30 45 160 75 120
    images shows "$shot" 30 80 180 135 120
    images shows "$shot" 650 50 740 160 120
    images shows "$shot" 30 725 230 750 120
    images flat "$shot" 350 20 450 40 30
    # The box: its walls are lit unevenly; outside it lies the flat background.
    images shows "$shot" 180 250 250 550 30
    images flat "$shot" 20 300 140 500 3
    # The blocks by their textures: the orange player in the middle, the green goal up at the
    # right, the blue movable block low at the left, the dark immovable one high at the left.
    images hue "$shot" 385 385 415 415 rgb
    images hue "$shot" 505 275 525 295 gbr
    images hue "$shot" 250 528 272 548 bgr
    # The player's light, warm where the rest is lit coolly, on the back wall beside it.
    images hue "$shot" 340 385 368 415 rb
    # Settings files that change what is drawn. A field of view of 90 degrees shows the box
    # smaller: where its left wall was lies the background, the wall now nearer the middle.
    printf '[camera]\nfov = 90\n' >"$top/camera_fov90.ini"
    run_headless fov90 --filename fov90 --init_camera camera_fov90.ini
    images flat "$top/fov90.ppm" 180 250 250 550 3
    images shows "$top/fov90.ppm" 270 300 315 500 30
    # Without depth testing the blocks' hidden faces and decorations are drawn over their front
    # faces: the player's and the movable block's differ from the default frame.
    printf '[renderer]\ndepthtest = false\n' >"$top/renderer_nodepth.ini"
    run_headless nodepth --filename nodepth --init_renderer renderer_nodepth.ini
    images differ "$shot" "$top/nodepth.ppm" 390 390 410 410 25
    images differ "$shot" "$top/nodepth.ppm" 235 520 285 565 10
    ;;
  session)
    use_own_levels
    start_game
    shot before
    key a
    shot after_move
    # The player left the middle for the left wall, where its particles burst; the counter shows
    # 1; the background outside the box stayed as it was.
    images differ "$top/before.ppm" "$top/after_move.ppm" 380 380 420 420 25
    images differ "$top/before.ppm" "$top/after_move.ppm" 240 380 280 420 25
    images differ "$top/before.ppm" "$top/after_move.ppm" 650 50 740 160 10
    images same "$top/before.ppm" "$top/after_move.ppm" 20 300 140 500 1
    images same "$top/before.ppm" "$top/after_move.ppm" 350 20 450 40 1
    for move in w s d shift w Tab; do
      key "$move"
    done
    shot solved
    # "Solved!" at the top, the two move counts at the left.
    images shows "$top/solved.ppm" 330 20 470 70 120
    images shows "$top/solved.ppm" 30 350 330 450 120
    key m
    key Tab
    shot failed
    images shows "$top/failed.ppm" 330 20 470 70 120
    key r
    key e
    key h
    key i
    key F1
    shot help
    # The help page replaces the scene: its title where the result was, no box behind it.
    images shows "$top/help.ppm" 330 20 470 90 120
    images shows "$top/failed.ppm" 560 200 620 260 30
    images flat "$top/help.ppm" 560 200 620 260 3
    key F1
    key F2
    shot hidden
    images flat "$top/hidden.ppm" 650 50 740 160 30
    key F2
    key F5
    # A drag turns the camera, the wheel zooms: the box moves on the screen either way.
    xdotool mousemove --window "$window" 400 400 mousedown 1
    sleep 2
    xdotool mousemove_relative 80 30
    sleep 2
    xdotool mouseup 1
    sleep 4
    shot turned
    images differ "$top/hidden.ppm" "$top/turned.ppm" 170 170 630 630 5
    xdotool click --window "$window" 4 click --window "$window" 4 click --window "$window" 4
    sleep 4
    shot zoomed
    images differ "$top/turned.ppm" "$top/zoomed.ppm" 170 170 630 630 5
    xdotool key --window "$window" Escape
    finish_game
    ;;
  level_loads)
    # Every press of E or M loads a random unsolved level of the shipped ones. Each load replaces
    # the descriptor sets of most slots, so the loads need many times the pool's room.
    start_game
    presses=()
    for _ in $(seq 200); do
      presses+=(e m)
    done
    xdotool key --window "$window" --delay 5 "${presses[@]}"
    # Escape comes after every load in the window's event queue.
    xdotool key --window "$window" Escape
    finish_game
    echo "${#presses[@]} level loads requested"
    ;;
  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac

if [ "$failures" -eq 0 ]; then
  echo "$scenario: all checks passed"
  exit 0
fi
echo "$scenario: $failures checks failed"
exit 1
