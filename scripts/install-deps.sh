#!/usr/bin/env bash
# Installs every Debian package that building and testing Tessaravine needs.
# Idempotent: asks apt only for what is missing, and does nothing when all is there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # core library
  nlohmann-json3-dev libfmt-dev libutf8proc-dev libcurl4-openssl-dev libsodium-dev
  libarchive-dev libbrotli-dev libidn2-dev libssl-dev libpng-dev
  # desktop host
  libgtk-3-dev libwebkit2gtk-4.1-dev libenchant-2-dev hunspell-en-us hunspell-de-de
  # software rendering and a font for the web view (recommended packages, which we skip)
  libgl1-mesa-dri fonts-dejavu-core
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils webkit2gtk-driver chromium util-linux openbox
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The page's tools need Node 20 or newer; Debian 12's own nodejs is 18.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 20 ]; then
  echo "Node.js 20 or newer is needed for the page's build (found $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi
