#!/usr/bin/env bash
# Takes a picture of the real frognet window running the sample network under Xvfb, as a
# new user sees it after pressing "2" twice: docs/screenshot.png.
#   tools/window_shot.sh [FROGNET]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
frognet=$(realpath "${1:-$top/build/frognet}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top/data/struc01.zub" "$top/data/param01.zub" "$work/"
cd "$work"
cat > session.sh <<'INNER'
set -euo pipefail
SDL_AUDIODRIVER=dummy "$1" >/dev/null 2>&1 &
pid=$!
win=$(timeout 20 xdotool search --sync --name '^frognet$' | head -n 1)
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 0.5
for k in Return x Return x b 2; do xdotool key "$k"; sleep 0.3; done
sleep 3
xdotool key 2
sleep 1.5
import -window "$win" shot.png
xdotool key Escape   # ends the run
sleep 0.5
xdotool key Escape   # ends the program
wait "$pid"
INNER
xvfb-run -a -s "-screen 0 1600x1200x24" bash session.sh "$frognet"
mkdir -p "$top/docs"
convert shot.png -sample 640x480 "$top/docs/screenshot.png"
echo "wrote docs/screenshot.png"
