# Set-up shared by the window tests, sourced with the program and the data folder as $1 and
# $2: sets frognet, data, batch (the headless program beside it) and work (a fresh folder,
# removed at the end), checks the tools the tests drive the window with, and enters $work.
# $name heads the messages. FROGNET_XVFB_FROM (default 99) is the first X display number
# xvfb-run tries, so that sessions sharing a machine can keep to their own numbers.
frognet=$(realpath "$1")
data=$(realpath "$2")
batch="$(dirname "$frognet")/frognet-batch"
for tool in xvfb-run xdotool import compare convert; do
  command -v "$tool" >/dev/null || { echo "$name: $tool is missing (scripts/deps.sh --test)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb_from=${FROGNET_XVFB_FROM:-99}
# What a session script sources for starting and ending the window (window_session.sh).
export FROGNET_WINDOW_TEST=$name
FROGNET_WINDOW_SESSION="$(realpath "$(dirname "${BASH_SOURCE[0]}")")/window_session.sh"
export FROGNET_WINDOW_SESSION
