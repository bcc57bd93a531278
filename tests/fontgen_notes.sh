#!/usr/bin/env bash
# fontgen is quiet on an ordinary build; --verbose names the bytes the font has no glyph
# for, for whoever maintains the font choice.
#   fontgen_notes.sh FONTGEN FONT.psf.gz
set -uo pipefail
fontgen=$1 font=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
if ! "$fontgen" "$font" "$work/a.inc" 2>"$work/err"; then
  echo "fontgen_notes: fontgen failed: $(cat "$work/err")"; exit 1
fi
if [[ -s $work/err ]]; then
  echo "fontgen_notes: an ordinary build printed: $(cat "$work/err")"; failed=1
fi
if ! "$fontgen" --verbose "$font" "$work/b.inc" 2>"$work/err"; then
  echo "fontgen_notes: fontgen --verbose failed: $(cat "$work/err")"; exit 1
fi
if ! grep -q "^fontgen: no glyph in $font for the bytes 01 02 " "$work/err"; then
  echo "fontgen_notes: --verbose said: $(cat "$work/err")"; failed=1
fi
if ! cmp -s "$work/a.inc" "$work/b.inc"; then
  echo "fontgen_notes: --verbose wrote other glyphs"; failed=1
fi
"$fontgen" "$font" 2>"$work/err"
if [[ $? -ne 2 ]] || ! grep -q "usage: fontgen \[--verbose\] FONT.psf.gz OUT.inc" "$work/err"; then
  echo "fontgen_notes: a missing argument gave: $(cat "$work/err")"; failed=1
fi
exit $failed
