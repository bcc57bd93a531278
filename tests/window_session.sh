# Sourced by a window test's session script, the part that runs inside xvfb-run: fail,
# start_window and end_window. $frognet is the program; messages are headed by the test's
# name (FROGNET_WINDOW_TEST, set by window_common.sh).

fail() { echo "$FROGNET_WINDOW_TEST: $*"; kill "$pid" 2>/dev/null || true; exit 1; }

# Starts frognet with the given arguments at full speed, its output in frognet.out, and
# waits for its window to take the keys: sets pid and win.
start_window() {
  SDL_AUDIODRIVER=dummy "$frognet" "$@" --speed 0 >frognet.out 2>&1 &
  pid=$!
  win=$(timeout 20 xdotool search --sync --name '^frognet$' | head -n 1)
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
}

# Esc: frognet must end within 5 s.
end_window() {
  xdotool key Escape
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then fail "Esc did not end frognet"; fi
  wait "$pid"
}
