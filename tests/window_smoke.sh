#!/usr/bin/env bash
# Starts the real frognet window under Xvfb, answers its two file dialogs with real key
# presses, checks that the window shows the same menu line as the headless program does
# after the same keys, and that Esc ends the program cleanly.
#   window_smoke.sh FROGNET DATA_DIR
set -euo pipefail
name=window_smoke
source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
cp "$data/struc01.zub" "$data/param01.zub" "$work/"
cd "$work"

# RETURN loads the structure file, a key leaves its end message; the same for the
# parameter file. Then the key menu waits.
"$batch" --keys '{ret}x{ret}x' --screenshot ref.png

cat > session.sh <<'INNER'
set -euo pipefail
frognet=$1
source "$FROGNET_WINDOW_SESSION"
start_window
sleep 0.5
for k in Return x Return x; do xdotool key "$k"; sleep 0.3; done
sleep 1
import -window "$win" window.png
end_window
INNER
xvfb-run -a -n "$xvfb_from" -s "-screen 0 1600x1200x24" bash session.sh "$frognet"

# The window shows the framebuffer at an integer scale: bring it back to 640 x 480.
read -r w h < <(identify -format '%w %h\n' window.png)
scale=$((w / 640))
if [[ $scale -lt 1 || $((640 * scale)) -ne $w || $((480 * scale)) -ne $h ]]; then
  echo "window_smoke: window is ${w}x${h}, not an integer scale of 640x480"; exit 1
fi
convert window.png -sample 640x480 small.png
convert small.png -crop 640x16+0+0 +repage win_menu.png
convert ref.png -crop 640x16+0+0 +repage ref_menu.png
diff=$(compare -metric AE win_menu.png ref_menu.png null: 2>&1 || true)
if [[ "$diff" != "0" ]]; then
  echo "window_smoke: the menu line differs from the headless program's in $diff pixels"; exit 1
fi
echo "window_smoke: menu line shown at ${scale}x, Esc ended the program"
