#!/usr/bin/env bash
# Starts the real frognet window under Xvfb with --struc and --param: it must show the key
# menu at once (no dialogs), the same screen as the headless program after the same start.
# F12 saves that screen as frognet-shot-1.png, then -2, names it in the window title for a
# few seconds and leaves the screen as it was. A missing file gives a message and exit 2.
#   window_files_shot.sh FROGNET DATA_DIR
set -euo pipefail
name=window_files_shot
source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
cd "$work"

"$frognet" --help | grep -q -- "--struc FILE --param FILE" ||
  { echo "window_files_shot: frognet --help does not name --struc and --param"; exit 1; }
"$batch" --struc "$data/struc01.zub" --param "$data/param01.zub" --keys '' --screenshot ref.png

cat > session.sh <<'INNER'
set -euo pipefail
frognet=$1
data=$2
source "$FROGNET_WINDOW_SESSION"
start_window --struc "$data/struc01.zub" --param "$data/param01.zub"
sleep 1
import -window "$win" before.png
xdotool key F12
sleep 0.7
[[ -f frognet-shot-1.png ]] || fail "F12 saved no frognet-shot-1.png"
title=$(xdotool getwindowname "$win")
[[ "$title" == "frognet - saved frognet-shot-1.png" ]] || fail "the title after F12 is \"$title\""
xdotool key F12
sleep 0.7
[[ -f frognet-shot-2.png ]] || fail "a second F12 saved no frognet-shot-2.png"
import -window "$win" after.png
sleep 4.5
title=$(xdotool getwindowname "$win")
[[ "$title" == "frognet" ]] || fail "the title is still \"$title\" after a few seconds"
end_window
[[ ! -s frognet.out ]] || fail "frognet wrote: $(cat frognet.out)"

set +e
SDL_AUDIODRIVER=dummy timeout 20 "$frognet" --struc missing.zub --param "$data/param01.zub" >missing.out 2>&1
echo $? >missing.rc
INNER
xvfb-run -a -n "$xvfb_from" -s "-screen 0 1600x1200x24" bash session.sh "$frognet" "$data"

same() {  # same PICTURE_A PICTURE_B WHAT
  local diff
  diff=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [[ "$diff" == "0" ]] || { echo "window_files_shot: $3 differs in $diff pixels"; exit 1; }
}
for shot in before after; do
  read -r w h < <(identify -format '%w %h\n' $shot.png)
  scale=$((w / 640))
  [[ $scale -ge 1 && $((640 * scale)) -eq $w && $((480 * scale)) -eq $h ]] ||
    { echo "window_files_shot: window is ${w}x${h}, not an integer scale of 640x480"; exit 1; }
  convert $shot.png -sample 640x480 $shot-small.png
done
same before-small.png ref.png "the window at start (against the headless program's screen)"
same frognet-shot-1.png ref.png "the F12 screenshot"
same after-small.png ref.png "the window after F12"
[[ "$(cat missing.rc)" == "2" ]] || { echo "window_files_shot: a missing file gave exit $(cat missing.rc)"; exit 1; }
grep -q 'frognet: cannot open structure file "missing.zub": No such file or directory' missing.out ||
  { echo "window_files_shot: a missing file said: $(cat missing.out)"; exit 1; }
echo "window_files_shot: files loaded without dialogs, F12 saved two screenshots, title restored"
