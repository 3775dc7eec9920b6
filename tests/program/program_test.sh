#!/usr/bin/env bash
# Runs the real program under the X server of $DISPLAY and checks what it shows and prints.
#
#   program_test.sh ZOR_EXECUTABLE headless      headless frames: screenshot, pixels, no reports, and
#                                                the camera and renderer files changing the frame
#   program_test.sh ZOR_EXECUTABLE session       a game played with xdotool, screenshots during play
#   program_test.sh ZOR_EXECUTABLE level_loads   hundreds of level loads in one run
#   program_test.sh ZOR_EXECUTABLE window        the window's size and title from window.ini
#
# Each run happens in a tree of its own (a CMakeLists.txt that ends the asset search, the program
# as build/zor, the shipped assets linked in) whose levels and settings the scenario may replace by
# its own. The validation layer is on wherever it is installed. Nothing is timed: the scenarios wait
# on what the program shows, with deadlines only so that a hung program fails, and the checks look
# at what the program did, never at how long it took.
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
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null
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
# movable block low at the left, an immovable one high. A W S D Shift W Tab solves it, every move
# sliding a block; the first A slides only the player, from the centre to the left wall.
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

# The deadline of every wait on the program, long enough for the slowest machine under load.
WAIT_SECONDS=300

# Ends a scenario whose program no longer shows what it waits for: every later wait would fail too.
give_up() {
  echo "FAILED: $1"
  echo "$scenario: stopped"
  exit 1
}

shot() { import -window "$window" -depth 8 "$top/$1.ppm"; }

key() { xdotool key --window "$window" "$@"; }

# Waits until the program has shown N new frames. Decorations spin and particles move in every frame
# of the scene, so two screenshots of it differ exactly when a frame came between them.
wait_for_frames() {
  local seen=0 deadline=$((SECONDS + WAIT_SECONDS))
  rm -f "$top/frame.ppm"
  while [ "$seen" -lt "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || give_up "the program showed $seen of $1 new frames in $WAIT_SECONDS s"
    shot next_frame 2>/dev/null || continue
    [ -f "$top/frame.ppm" ] && ! cmp -s "$top/frame.ppm" "$top/next_frame.ppm" && seen=$((seen + 1))
    mv "$top/next_frame.ppm" "$top/frame.ppm"
  done
}

# wait_until NAME CHECK ARGS [, CHECK ARGS]...: takes screenshot NAME until all the checks of
# images.py pass on it, then prints them; at the deadline prints their last measurements.
wait_until() {
  local name=$1 deadline=$((SECONDS + WAIT_SECONDS))
  shift
  until shot "$name" 2>/dev/null && python3 "$here/images.py" --quiet "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      python3 "$here/images.py" "$@"
      give_up "$name: the checks did not pass in $WAIT_SECONDS s"
    fi
  done
  python3 "$here/images.py" "$@"
}

# A key whose effect no check looks at; the program has taken it once it has shown a few frames more.
press() {
  key "$1"
  wait_for_frames 3
}

# Sends a move and waits until the move counter shows it taken and its slide has ended: a move key
# that comes while a block slides is ignored. A slide lasts half a second of game time, which is the
# wall-clock time between frames: it has ended in every frame that starts half a second after the
# counter showed the move, and the first frame shown after that may have started before.
SLIDE_SECONDS=0.5
moves=0
move() {
  moves=$((moves + 1))
  shot "move${moves}_from"
  key "$1"
  wait_until "move$moves" differ "$top/move${moves}_from.ppm" "$top/move$moves.ppm" 650 50 740 160 10
  sleep "$SLIDE_SECONDS"
  wait_for_frames 3
}

# Starts the game in the background on an X server of its own and waits for its window, titled
# TITLE (default the shipped one), and for its first frames; sets pid and window.
start_game() {
  local title=${1:-ZOR 2025}
  own_x_server
  (cd "$top" && exec build/zor >"$top/out.txt" 2>"$top/err.txt") &
  pid=$!
  # The program's own window, found by its process, so that a wrong title shows at once.
  window=$(timeout "$WAIT_SECONDS" xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  if [ -z "$window" ]; then
    echo "FAILED: no game window"
    cat "$top/out.txt" "$top/err.txt"
    exit 1
  fi
  local shown
  shown=$(xdotool getwindowname "$window")
  [ "$shown" = "$title" ] || give_up "the window is titled '$shown', expected '$title'"
  echo "ok: the window is titled '$shown'"
  # The first frames, with their uploads, come slowly under the validation layer.
  wait_for_frames 2
}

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
  pid=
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
    move a
    shot after_move
    # The player left the middle for the left wall, where its particles burst; the counter shows
    # 1; the background outside the box stayed as it was.
    images differ "$top/before.ppm" "$top/after_move.ppm" 380 380 420 420 25
    images differ "$top/before.ppm" "$top/after_move.ppm" 240 380 280 420 25
    images differ "$top/before.ppm" "$top/after_move.ppm" 650 50 740 160 10
    images same "$top/before.ppm" "$top/after_move.ppm" 20 300 140 500 1
    images same "$top/before.ppm" "$top/after_move.ppm" 350 20 450 40 1
    for next in w s d shift w Tab; do
      move "$next"
    done
    # "Solved!" at the top, the two move counts at the left.
    wait_until solved shows "$top/solved.ppm" 330 20 470 70 120 , shows "$top/solved.ppm" 30 350 330 450 120
    # M loads the level that fails: the result goes, the background fades back to the level's.
    key m
    wait_until medium flat "$top/medium.ppm" 330 20 470 70 3 , same "$top/before.ppm" "$top/medium.ppm" 20 300 140 500 1
    move Tab
    wait_until failed shows "$top/failed.ppm" 330 20 470 70 120
    for next in r e h i; do
      press "$next"
    done
    key F1
    # The help page replaces the scene: its title where the result was, no box behind it.
    wait_until help shows "$top/help.ppm" 330 20 470 90 120 , flat "$top/help.ppm" 560 200 620 260 3
    images shows "$top/failed.ppm" 560 200 620 260 30
    # Back on the scene, without the HUD, and with it again.
    key F1 F2
    wait_until hidden flat "$top/hidden.ppm" 650 50 740 160 30 , shows "$top/hidden.ppm" 560 200 620 260 30
    key F2
    wait_until shown shows "$top/shown.ppm" 650 50 740 160 120
    press F5
    # A drag turns the camera, the wheel zooms: the box moves on the screen either way. The camera
    # turns by the cursor's moves between frames that see the button held.
    xdotool mousemove --window "$window" 400 400 mousedown 1
    wait_for_frames 3
    xdotool mousemove_relative 80 30
    wait_for_frames 3
    xdotool mouseup 1
    wait_for_frames 3
    shot turned
    images differ "$top/hidden.ppm" "$top/turned.ppm" 170 170 630 630 5
    xdotool click --window "$window" 4 click --window "$window" 4 click --window "$window" 4
    wait_for_frames 3
    shot zoomed
    images differ "$top/turned.ppm" "$top/zoomed.ppm" 170 170 630 630 5
    key Escape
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
    key Escape
    finish_game
    echo "${#presses[@]} level loads requested"
    ;;
  window)
    # A settings folder of the scenario's own: the shipped camera and renderer files, and a window
    # of another size and title than the shipped one.
    rm "$top/assets/settings"
    mkdir "$top/assets/settings"
    cp "$repo/assets/settings/starting_camera.ini" "$repo/assets/settings/renderer_standard.ini" "$top/assets/settings/"
    printf '[window]\nwidth = 640\nheight = 480\nfullscreen = false\ntitle = ZOR window test\n' \
      >"$top/assets/settings/window.ini"
    use_own_levels
    start_game 'ZOR window test'
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
    if [ "$geometry" = 640x480 ]; then
      echo "ok: the window is $geometry"
    else
      echo "FAILED: the window is $geometry, expected 640x480"
      failures=$((failures + 1))
    fi
    shot window
    images size "$top/window.ppm" 640 480
    # The frame fills the window: the box scales with the window's height, so its left wall, lit
    # unevenly, and the flat background beside it lie at three fifths of their distances from the
    # middle in the 800 x 800 headless frame.
    images shows "$top/window.ppm" 188 150 230 330 30
    images flat "$top/window.ppm" 92 180 164 300 3
    key Escape
    finish_game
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
