# Sourced by the scripts that need an X server of their own.
#
# start_x_server SCREEN FOLDER: starts Xvfb with a screen of SCREEN (WIDTHxHEIGHTxDEPTH) on a display
# it chooses itself, keeps its display number and messages in FOLDER, exports DISPLAY and sets
# x_server_pid. Says so on standard error and returns 1 when the server has not come up within ten
# seconds.
start_x_server() {
  local screen=$1 folder=$2
  # -noreset: by default the server resets whenever its last client leaves, and a client that
  # connects during the reset fails to open its display.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/xvfb.log" &
  x_server_pid=$!
  for _ in $(seq 100); do
    [ -s "$folder/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$folder/display" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$folder/display")"
}
