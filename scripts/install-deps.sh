#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: when all
# packages are present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  libsqlite3-dev sqlite3 libsodium-dev
  postgresql-15 postgresql-contrib libpq-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libxlsxwriter-dev libhpdf-dev libfreetype-dev libpng-dev zlib1g-dev
  libfontconfig-dev fonts-liberation2 qt6-translations-l10n
  fonts-wqy-microhei fonts-symbola
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth poppler-utils
  python3-openpyxl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
