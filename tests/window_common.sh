# Set-up shared by the window tests, sourced with the program and the data folder as $1 and
# $2: sets frognet, data, batch (the headless program beside it) and work (a fresh folder,
# removed at the end), checks the tools the tests drive the window with, and enters $work.
# $name heads the messages.
frognet=$(realpath "$1")
data=$(realpath "$2")
batch="$(dirname "$frognet")/frognet-batch"
for tool in xvfb-run xdotool import compare convert; do
  command -v "$tool" >/dev/null || { echo "$name: $tool is missing (scripts/deps.sh --test)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
