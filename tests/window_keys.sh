#!/usr/bin/env bash
# Types into the real frognet window under Xvfb as a user does and compares the window, step
# by step, with the headless program's screen after the same keys: file names typed with
# Shift, Backspace and characters beyond ASCII, keys the program does not know, the keypad's
# arrows with Num Lock off and its digits with Num Lock on, the weight plot and the cell
# inspector, an editor and the warm reset with typed answers, F12 at a prompt, a key held down
# (auto-repeat: every press the X server sends counts once) and keys typed faster than the
# paced run goes. F11 (a recording started and ended) and F12 are the window's and never reach
# the program.
#   window_keys.sh FROGNET DATA_DIR
set -euo pipefail
name=window_keys
source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
cd "$work"
mkdir win ref
for d in win ref; do
  cp "$data/struc01.zub" "$d/My_Struc.zub"
  cp "$data/param01.zub" "$d/Paramé.zub"
done

# One step a line: what the user does | the same keys in a key script | seconds to let it
# settle before the window is captured. In the first column "t:TEXT" types TEXT, "fast:A,B"
# presses keys 20 ms apart, "hold:KEY:S" holds KEY down for S seconds (the headless script
# then has the key as often as the X server pressed it, where it says "@KEY@"); other words
# are key names.
cat > steps.txt <<'STEPS'
a t:My_Strux BackSpace t:c.zub Return|aMy_Strux{bs}c.zub{ret}|0.5
x z t:Paramé.zub KP_Enter x|xzParamé.zub{ret}x|0.5
F11 Super_L Menu Print Pause Caps_Lock Caps_Lock Shift_L Control_L F11 m|m|0.4
F1 F10 Home Delete f|{f1}{f10}{home}{del}f|0.4
e KP_Right KP_Right KP_Down|e{right}{right}{down}|0.4
KP_Up Left|{up}{left}|0.4
Num_Lock KP_6|6|0.4
e KP_2 KP_8|e28|0.4
Num_Lock w KP_Left Down Next Tab|w{left}{down}{pgdn}{tab}|0.5
m h t:03 Return t:2.25 Return|mh03{ret}2.25{ret}|0.4
r space F12 t:0 BackSpace t:4711 Return|r {shot f12.png}0{bs}4711{ret}|1.6
r space hold:1:1.4 hold:BackSpace:0.9 Return|r @1@@BackSpace@{ret}|3.6
fast:3,x,0|3x0{wait}|1.5
fast:0,0,0,0|0000{wait}|1.5
STEPS

cat > session.sh <<'INNER'
set -euo pipefail
frognet=$1
cd win
fail() { echo "window_keys: $*"; kill "$pid" 2>/dev/null || true; exit 1; }
# The presses of a key the X server has sent to the window so far (xev prints the key two
# lines below each "KeyPress event").
presses() { grep -A2 '^KeyPress' xev.txt | grep -c "keysym 0x[0-9a-f]*, $1)" || true; }
# Slow runs, so that keys typed 20 ms apart all arrive within a generation's beat.
SDL_AUDIODRIVER=dummy "$frognet" --speed 2 >frognet.out 2>&1 &
pid=$!
win=$(timeout 20 xdotool search --sync --pid "$pid" --name '^frognet$' | head -n 1)
[[ -n $win ]] || fail "no window"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 0.5
xev -id "$win" -event keyboard >xev.txt 2>&1 &
xev=$!
sleep 0.3
n=0
while IFS='|' read -r actions script settle; do
  n=$((n + 1))
  for a in $actions; do
    case $a in
      t:*) xdotool type --delay 40 -- "${a#t:}" ;;
      fast:*) IFS=, read -r -a ks <<<"${a#fast:}"; xdotool key --delay 20 "${ks[@]}" ;;
      hold:*)
        IFS=: read -r _ key secs <<<"$a"
        before=$(presses "$key")
        xdotool keydown "$key"; sleep "$secs"; xdotool keyup "$key"; sleep 0.3
        held=$(($(presses "$key") - before))
        # At least the press and some repeats, or the hold tells nothing.
        [[ $held -ge 3 ]] || fail "the X server pressed $key only $held times in $secs s"
        echo "$held" >"../held-$key.txt"
        ;;
      *) xdotool key "$a" ;;
    esac
    sleep 0.1
  done
  sleep "$settle"
  timeout 10 import -window "$win" "../w$n.png" || fail "cannot capture the window at step $n"
done <../steps.txt
kill "$xev" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Esc did not end frognet"
wait "$pid" || fail "frognet ended with status $?"
[[ ! -s frognet.out ]] || fail "frognet wrote: $(cat frognet.out)"
INNER
xvfb-run -a -n "$xvfb_from" -s "-screen 0 1600x1200x24" bash session.sh "$frognet"

# The same keys as one script for the headless program, with a screenshot after each step.
# A held key counts as often as the X server pressed it while it was held (auto-repeat
# included); each key is held in one step only.
script=""
n=0
while IFS='|' read -r actions piece settle; do
  n=$((n + 1))
  for f in held-*.txt; do
    [[ -e $f ]] || continue
    key=${f#held-}
    key=${key%.txt}
    count=$(cat "$f")
    rep=""
    for _ in $(seq "$count"); do
      case $key in BackSpace) rep+="{bs}" ;; *) rep+=$key ;; esac
    done
    piece=${piece//@$key@/$rep}
  done
  script+="$piece{shot s$n.png}"
done <steps.txt
(cd ref && "$batch" --keys "$script" >/dev/null)

failed=0
for i in $(seq "$n"); do
  step=$(sed -n "${i}p" steps.txt | cut -d'|' -f1)
  read -r w h < <(identify -format '%w %h\n' "w$i.png")
  scale=$((w / 640))
  if [[ $scale -lt 1 || $((640 * scale)) -ne $w || $((480 * scale)) -ne $h ]]; then
    echo "window_keys: step $i ($step): window is ${w}x${h}"; failed=1; continue
  fi
  convert "w$i.png" -sample 640x480 "w$i-small.png"
  # Crisp: the window is the screen blown up by whole pixels, no smoothing.
  convert "w$i-small.png" -sample "${w}x${h}!" "w$i-big.png"
  blur=$(compare -metric AE "w$i.png" "w$i-big.png" null: 2>&1 || true)
  diff=$(compare -metric AE "w$i-small.png" "ref/s$i.png" null: 2>&1 || true)
  if [[ "$diff" != "0" || "$blur" != "0" ]]; then
    echo "window_keys: step $i ($step): $diff pixels differ from the headless screen, $blur not whole-pixel"
    failed=1
  fi
done
# F12 at the seed prompt saved the screen as it stood, and typed nothing into the answer.
if [[ ! -f win/frognet-shot-1.png ]]; then
  echo "window_keys: F12 saved no frognet-shot-1.png"; failed=1
else
  shot_diff=$(compare -metric AE win/frognet-shot-1.png ref/f12.png null: 2>&1 || true)
  [[ "$shot_diff" == "0" ]] || { echo "window_keys: the F12 screenshot differs in $shot_diff pixels"; failed=1; }
fi
[[ $failed -eq 0 ]] && echo "window_keys: $n steps shown as the headless program shows them"
exit $failed
