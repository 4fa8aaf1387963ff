#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache procps
  libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source libjack-jackd2-dev libluajit-5.1-dev libluajit-5.1-2 libmrpt-expr-dev
  fonts-dejavu-core libexpat1-dev libpng-dev libjpeg62-turbo-dev libx11-dev libxcb1-dev libxcomposite-dev
  libcurl4-gnutls-dev ca-certificates openssl
  clang-14 libclang-rt-14-dev llvm-14 lld-14
  xvfb x11-apps x11-utils xauth imagemagick openbox xdotool trayer
)
# jackd2's recommends pull in Qt: installed on its own without them.
NORECOMMENDS=(jackd2)

missing=()
for p in "${PACKAGES[@]}" "${NORECOMMENDS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update
# jackd2 asks whether to enable realtime scheduling: answer no, non-interactively.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections || true
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y "${PACKAGES[@]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${NORECOMMENDS[@]}"
