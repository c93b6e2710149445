#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need, when they are
# missing. Debian 12; apt-get only.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config          # the build
  libcli11-dev                              # command lines
  nlohmann-json3-dev                        # Gerber job files (JSON)
  libpng-dev libfreetype-dev libfontconfig-dev fonts-liberation2  # pictures and text
  libftdi1-dev                              # the plotter's USB link
  libcairo2-dev libcups2-dev                # printing: pages drawn into PDF, sent through CUPS
  poppler-utils                             # tests read printed PDFs (pdftotext, pdftoppm)
  libgtest-dev libgmock-dev libbenchmark-dev  # tests and benchmarks
  clang libclang-rt-14-dev                  # fuzz targets
  help2man                                  # manual pages made from --help
  qt6-base-dev                              # the desktop windows (optional: DRUMPLOT_QT)
  xvfb xauth                                # the windows' screenshot test on a virtual display
  python3 util-linux                        # the hostile-input table (prlimit)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
