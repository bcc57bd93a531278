#!/usr/bin/env bash
# F11 in the real window under Xvfb: it starts a recording into frognet-rec-1.gif, the
# title says so while it records, F11 again puts the file in place and names it in the
# title; the recording's last frame is the screen the headless program shows after the same
# keys, and its first the screen at start. Ending the program while recording keeps the
# file (frognet-rec-2.gif, told on standard error).
#   window_record.sh FROGNET DATA_DIR
set -euo pipefail
name=window_record
source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
cd "$work"
"$batch" --struc "$data/struc01.zub" --param "$data/param01.zub" --keys '' --screenshot start.png
"$batch" --struc "$data/struc01.zub" --param "$data/param01.zub" --keys '1{wait}' --screenshot after10.png

cat > session.sh <<'INNER'
set -euo pipefail
frognet=$1
data=$2
source "$FROGNET_WINDOW_SESSION"
start_window --struc "$data/struc01.zub" --param "$data/param01.zub"
sleep 1
xdotool key F11
sleep 0.7
title=$(xdotool getwindowname "$win")
[[ "$title" == "frognet - recording frognet-rec-1.gif (F11 ends it)" ]] || fail "the title after F11 is \"$title\""
[[ ! -e frognet-rec-1.gif ]] || fail "the recording is in place before it ends"
xdotool key 1
sleep 1
title=$(xdotool getwindowname "$win")
[[ "$title" == "frognet - recording frognet-rec-1.gif (F11 ends it)" ]] || fail "the title during the recording is \"$title\""
xdotool key F11
sleep 0.7
[[ -f frognet-rec-1.gif ]] || fail "F11 again saved no frognet-rec-1.gif"
title=$(xdotool getwindowname "$win")
[[ "$title" =~ ^"frognet - saved frognet-rec-1.gif ("[0-9]+" frames)"$ ]] || fail "the title after the second F11 is \"$title\""
xdotool key F11
sleep 0.5
xdotool key 0
sleep 0.5
end_window
[[ -f frognet-rec-2.gif ]] || fail "the recording going on at the end was not kept"
grep -q '^frognet: saved frognet-rec-2.gif (' frognet.out || fail "frognet wrote: $(cat frognet.out)"
INNER
xvfb-run -a -n "$xvfb_from" -s "-screen 0 1600x1200x24" bash session.sh "$frognet" "$data"

/usr/bin/python3 - <<'PY'
import sys
from PIL import Image, ImageChops
def frames(path):
    with Image.open(path) as im:
        out = []
        for i in range(im.n_frames):
            im.seek(i)
            out.append(im.convert("RGB"))
    return out
def same(a, b):
    return ImageChops.difference(a, b).getbbox() is None
rec = frames("frognet-rec-1.gif")
start, after10 = Image.open("start.png").convert("RGB"), Image.open("after10.png").convert("RGB")
# The start, generations 5 and 10; the menu after the run looks like generation 10.
if len(rec) != 3: sys.exit(f"window_record: frognet-rec-1.gif has {len(rec)} frames, not 3")
if not same(rec[0], start): sys.exit("window_record: the first frame is not the screen at start")
if not same(rec[-1], after10): sys.exit("window_record: the last frame is not the screen after 10 generations")
if len(frames("frognet-rec-2.gif")) < 2: sys.exit("window_record: frognet-rec-2.gif has no frame of its run")
PY
echo "window_record: F11 recorded the run into frognet-rec-1.gif, the title said so, Esc kept frognet-rec-2.gif"
