#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, then
# turns the CCITT test pages into PBM under testdata/. Safe to run again:
# it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config clang lld libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev valgrind
  libpng-dev libtiff-dev libjbig-dev libcli11-dev
  jbigkit-bin jbigkit-testdata netpbm libtiff-tools help2man
  g++-mingw-w64-i686
  python3-pefile llvm-14
  debhelper dpkg-dev lintian devscripts
  python3 python3-dev python3-pip python3-setuptools python3-wheel pybind11-dev python3-pybind11
  python3-numpy python3-pil python3-pytest python3-distributed python3-dask python3-tqdm
  emscripten nodejs chromium chromium-driver python3-selenium python3-pil firefox-esr
  ghostscript groff
  adwaita-icon-theme
)
i386_packages=(wine wine32:i386)

missing=()
for p in "${packages[@]}" "${i386_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

scripts/fetch-testdata.sh
