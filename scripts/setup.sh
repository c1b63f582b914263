#!/usr/bin/env bash
# Installs everything the two builds and their tests need, from Debian's packages, and creates
# the Wine prefix once. Quick when all is there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ make git python3 pkg-config
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  zlib1g-dev libz-mingw-w64-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest
  # The preloader reserves Windows' fixed addresses before the system loader runs; without it
  # the randomly placed heap now and then takes them and a Wine process dies as it starts.
  wine64 wine64-preloader wine
  zip unzip libarchive-tools p7zip-full xxd tmux hyperfine time
  clang-19 libclang-rt-19-dev llvm-19
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Wine prefix, set to Windows 10: Wine's default, Windows 7, has no virtual-terminal console.
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-zendrel}"
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/.zendrel-ready" ]; then
  echo "setup: creating the Wine prefix $WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
  winecfg -v win10 </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.zendrel-ready"
fi
