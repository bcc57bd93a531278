#!/usr/bin/env bash
# Installs what frognet needs on Debian, when it is missing.
#   scripts/deps.sh          build and run
#   scripts/deps.sh --test   also what the tests need (Xvfb, xdotool, ImageMagick, clang,
#                            nbconvert and ipykernel for the notebook,
#                            emscripten and Chromium for the web page)
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev libgtest-dev
          libbenchmark-dev console-setup-linux libhwy-dev libssl-dev nlohmann-json3-dev
          libcli11-dev
          libgif-dev
          pybind11-dev python3-dev python3-numpy python3-pandas python3-matplotlib
          python3-distributed)  # python3-distributed: sweeps on Dask
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth xdotool x11-utils imagemagick python3 clang libclang-rt-14-dev
            python3-pytest)
  packages+=(python3-nbconvert python3-ipykernel)  # executing examples/learning.ipynb
  packages+=(python3-pil)  # reading the frames of a recording back
  packages+=(locales)  # the German locale the module's locale test makes with localedef
  # The web page and its browser test.
  packages+=(emscripten nodejs chromium chromium-driver python3-selenium)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
else
  echo "frognet needs these Debian packages: ${missing[*]}" >&2
  echo "install them with:  sudo apt-get update && sudo ${cmd[*]}" >&2
  exit 1
fi
