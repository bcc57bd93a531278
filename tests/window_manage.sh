#!/usr/bin/env bash
# The real frognet window handled as a window manager and a user handle it, under Xvfb:
# - resized to other sizes, it shows the screen at the largest whole scale that fits,
#   centred on black, with whole-pixel blocks, the same picture as the headless program;
# - hidden and shown again (minimised and restored), with a resize while hidden, the picture
#   comes back whole;
# - closed with the close button (WM_DELETE_WINDOW) in a file dialog, at the key menu, during
#   a run, in the save dialog, at the seed prompt and in a message's pause, it ends at once
#   with exit status 0, says nothing and leaves no file behind.
#   window_manage.sh FROGNET DATA_DIR
set -euo pipefail
name=window_manage
source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
closer="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/support/x11_close_window.py"
cd "$work"
cp "$data/struc01.zub" "$data/param01.zub" .
"$batch" --struc struc01.zub --param param01.zub --keys 'e{right}{shot ref.png}' >/dev/null

# Window sizes the user drags to, as width height.
cat > sizes.txt <<'SIZES'
1920 1440
1000 800
1300 1000
2560 1600
640 480
SIZES

# Where the close button is pressed: the keys before it (xdotool key names, "t:TEXT" types).
cat > closes.txt <<'CLOSES'
the structure file dialog, typing a name|a t:struc
the key menu|Return x Return x
a run until a key|Return x Return x 3
the save dialog, typing a name|Return x Return x v a t:other.zub
the seed prompt|Return x Return x r space t:12
the pause after a refused seed|Return x Return x r space t:99999 Return
CLOSES

cat > session.sh <<'INNER'
set -euo pipefail
frognet=$1
data=$2
closer=$3
fail() { echo "window_manage: $*"; exit 1; }
find_window() { timeout 20 xdotool search --sync --pid "$1" --name '^frognet$' | head -n 1; }
capture() { timeout 10 import -window "$1" "$2" || fail "cannot capture the window for $2"; }

SDL_AUDIODRIVER=dummy "$frognet" --struc struc01.zub --param param01.zub --speed 0 \
  >frognet.out 2>&1 &
pid=$!
win=$(find_window "$pid")
[[ -n $win ]] || fail "no window"
xdotool windowmove "$win" 0 0
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 0.5
xdotool key e; sleep 0.1; xdotool key Right
n=0
while read -r w h; do
  n=$((n + 1))
  xdotool windowsize "$win" "$w" "$h"
  sleep 0.6
  capture "$win" "size$n.png"
done <sizes.txt
xdotool windowsize "$win" 1280 960
sleep 0.3
xdotool windowunmap "$win"; sleep 0.4; xdotool windowmap "$win"; sleep 0.6
capture "$win" restored.png
xdotool windowunmap "$win"; sleep 0.3; xdotool windowsize "$win" 1920 1440; sleep 0.3
xdotool windowmap "$win"; sleep 0.6
capture "$win" restored-larger.png
xdotool key Escape Escape
for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fail "Esc did not end frognet"; fi
wait "$pid" || fail "frognet ended with status $?"

n=0
while IFS='|' read -r where actions; do
  n=$((n + 1))
  rm -rf "close$n"; mkdir "close$n"
  cp "$data/struc01.zub" "$data/param01.zub" "close$n/"
  (cd "close$n" && exec env SDL_AUDIODRIVER=dummy "$frognet" --speed 100 >frognet.out 2>&1) &
  pid=$!
  win=$(find_window "$pid")
  [[ -n $win ]] || fail "$where: no window"
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  sleep 0.4
  for a in $actions; do
    case $a in
      t:*) xdotool type --delay 30 -- "${a#t:}" ;;
      *) xdotool key "$a" ;;
    esac
    sleep 0.1
  done
  sleep 0.5
  /usr/bin/python3 "$closer" "$win"
  for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    fail "$where: the close button did not end frognet within 2 s"
  fi
  status=0
  wait "$pid" || status=$?
  echo "$status" >"close$n/status"
done <closes.txt
INNER
xvfb-run -a -n "$xvfb_from" -s "-screen 0 2600x1700x24" bash session.sh "$frognet" "$data" "$closer"

failed=0
check_picture() {  # PICTURE WHAT: the screen shown at the largest whole scale that fits
  local w h scale ox oy
  read -r w h < <(identify -format '%w %h\n' "$1")
  scale=$((w / 640 < h / 480 ? w / 640 : h / 480))
  ox=$(((w - 640 * scale) / 2))
  oy=$(((h - 480 * scale) / 2))
  convert "$1" -crop "$((640 * scale))x$((480 * scale))+$ox+$oy" +repage inner.png
  convert inner.png -sample 640x480! small.png
  convert small.png -sample "$((640 * scale))x$((480 * scale))!" big.png
  local diff blur rim
  diff=$(compare -metric AE small.png ref.png null: 2>&1 || true)
  blur=$(compare -metric AE inner.png big.png null: 2>&1 || true)
  # Everything around the picture is black.
  rim=$(convert "$1" -fill black -draw "rectangle $ox,$oy $((ox + 640 * scale - 1)),$((oy + 480 * scale - 1))" \
    -format '%[fx:maxima]' info:)
  if [[ "$diff" != "0" || "$blur" != "0" || "$rim" != "0" ]]; then
    echo "window_manage: $2 (${w}x${h}, scale $scale): $diff pixels differ, $blur not whole-pixel, border black: $([[ $rim == 0 ]] && echo yes || echo no)"
    failed=1
  fi
}
n=0
while read -r w h; do
  n=$((n + 1))
  read -r gw gh < <(identify -format '%w %h\n' "size$n.png")
  [[ "$gw $gh" == "$w $h" ]] || { echo "window_manage: asked for ${w}x${h}, the window is ${gw}x${gh}"; failed=1; }
  check_picture "size$n.png" "resized to ${w}x${h}"
done <sizes.txt
check_picture restored.png "hidden and shown again"
check_picture restored-larger.png "resized while hidden, then shown"

n=0
while IFS='|' read -r where actions; do
  n=$((n + 1))
  d=close$n
  left=$(ls "$d" | grep -v -x -e struc01.zub -e param01.zub -e frognet.out -e status || true)
  if [[ "$(cat "$d/status")" != "0" || -s $d/frognet.out || -n $left ]] ||
    ! cmp -s "$d/param01.zub" "$data/param01.zub"; then
    echo "window_manage: closed in $where: exit $(cat "$d/status"), said \"$(cat "$d/frognet.out")\", left: $left"
    failed=1
  fi
done <closes.txt
[[ $failed -eq 0 ]] && echo "window_manage: resized, restored and closed as a window manager does it"
exit $failed
