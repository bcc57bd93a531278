#!/usr/bin/env bash
# The window program where no display can be had: each case must end within two seconds
# with exit status 1 and a message saying what failed and what to do.
#   window_no_display.sh FROGNET
set -uo pipefail
frognet=$(realpath "$1")
work=$(mktemp -d)
listener=
socket=
cleanup() {
  rm -rf "$work"
  [[ -n $listener ]] && kill "$listener" 2>/dev/null
  [[ -n $socket ]] && rm -f "$socket"
}
trap cleanup EXIT
cd "$work"

# An X server socket that accepts connections and never answers.
sock_dir=/tmp/.X11-unix
mkdir -p "$sock_dir" 2>/dev/null
silent=""
for n in $(seq 180 199); do
  [[ -e $sock_dir/X$n ]] && continue
  /usr/bin/python3 -c "
import socket, sys, time
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(8); time.sleep(60)" "$sock_dir/X$n" &
  listener=$!
  socket=$sock_dir/X$n
  for _ in $(seq 20); do [[ -S $sock_dir/X$n ]] && break; sleep 0.1; done
  [[ -S $sock_dir/X$n ]] && silent=":$n"
  break
done

failed=0
check() {  # NAME EXPECTED-TEXT ENV...
  local name=$1 says=$2
  shift 2
  local start end ms rc
  start=$(date +%s%N)
  timeout 10 env "$@" "$frognet" </dev/null >out.txt 2>err.txt
  rc=$?
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  # Only the program's own message: nothing a library printed before it (Wayland's
  # "XDG_RUNTIME_DIR is invalid" where only X11 could serve).
  if [[ $rc -ne 1 || $ms -gt 2000 ]] || ! grep -q -- "$says" err.txt || ! grep -q "frognet-batch" err.txt ||
     [[ $(wc -l <err.txt) -ne 1 ]] || grep -qv "^frognet: " err.txt; then
    echo "window_no_display: $name: exit $rc after $ms ms, said: $(cat err.txt)"
    failed=1
  else
    echo "window_no_display: $name: exit 1 after $ms ms"
  fi
}
check "no display at all" "neither DISPLAY nor WAYLAND_DISPLAY is set" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
check "X11 driver without DISPLAY" "DISPLAY is not set" -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11
check "a DISPLAY nobody serves" "no display answers" -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=:179
check "a driver that does not exist" "cannot start the display" -u WAYLAND_DISPLAY DISPLAY=:179 SDL_VIDEODRIVER=nosuchdriver
if [[ -n $silent ]]; then
  check "a display that never answers" "did not answer" -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY="$silent"
else
  echo "window_no_display: cannot make a silent X socket in $sock_dir; that case skipped"
fi
exit $failed
