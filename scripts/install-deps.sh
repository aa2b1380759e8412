#!/usr/bin/env bash
# Installs what building and testing Folian needs on Debian 12, when it is missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev googletest python3
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
  g++-multilib qemu-user-static
  wine64 fonts-wine xvfb imagemagick locales chromium uchardet
  default-jre-headless libxml2-utils
  libmariadb3 libpcre3 libssl3 libxml2
  libexpat1-dev zlib1g-dev libminizip-dev dpkg-dev epubcheck
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# Debian's npm (and its Node.js), unless a Node.js that brings its own npm is there: the
# two packages exclude each other.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The i686 programs users get are tested under 32-bit Wine where this machine's kernel
# runs 32-bit programs; elsewhere the tests say so and go on without them.
if bash "$(dirname "${BASH_SOURCE[0]}")/runs-32-bit.sh" >/dev/null &&
   ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "ok installed"; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update
  # With the X libraries the 64-bit side has (Wine loads them when it finds them), so
  # that both Wines draw windows alike.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends wine32:i386 \
    libxcomposite1:i386 libxcursor1:i386 libxfixes3:i386 libxi6:i386 libxinerama1:i386 libxrandr2:i386 \
    libxrender1:i386 libxxf86vm1:i386
fi
# The window runs under a Russian locale (code page 1251, OEM 866), as on a Russian Windows.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
# The outside judges of the XHTML pages (scripts/check-pages.sh), in the build's own folder:
# versions whose declared engines take Node.js 18 (Debian 12's) and up, and Java 17. No install script runs, so
# puppeteer-core fetches no browser: it drives Debian's chromium.
npm_packages=(vnu-jar@26.10.12 axe-core@4.14.1 puppeteer-core@24.43.1)
modules=$root/build/npm/node_modules
for package in "${npm_packages[@]}"; do
  name=${package%@*}
  installed=$(node -p "require(process.argv[1]).version" "$modules/$name/package.json" 2>/dev/null || true)
  if [ "$installed" != "${package##*@}" ]; then
    echo "install-deps: node $(node --version), npm $(npm --version): installing ${npm_packages[*]} into build/npm"
    npm install --prefix "$root/build/npm" --no-audit --no-fund --ignore-scripts "${npm_packages[@]}"
    break
  fi
done
# The outside judge of the WML pages (scripts/check-wml.sh): wml_tester, a WAP gateway's
# WML compiler from Debian's kannel-extras, unpacked into the build's own folder (the
# libraries it links, besides libc's, are among the packages above).
kannel=$root/build/kannel
if [ ! -x "$kannel/usr/lib/kannel/test/wml_tester" ]; then
  download=$root/build/kannel-download
  rm -rf "$download"
  mkdir -p "$download"
  if ! (cd "$download" && apt-get download kannel-extras); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    (cd "$download" && apt-get download kannel-extras)
  fi
  mkdir -p "$kannel"
  dpkg -x "$download"/kannel-extras_*.deb "$kannel"
  rm -rf "$download"
fi
# Expat, zlib and minizip for the cross builds (cmake/Dependencies.cmake): Debian's own
# source packages, patches applied, unpacked once into build/deps-src and compiled there
# by each build's own compiler. apt-get source needs a deb-src line; where the machine has
# none, one for the same archives as its binary packages.
deps_src=$root/build/deps-src
if [ ! -f "$deps_src/expat/expat/lib/expat.h" ] || [ ! -f "$deps_src/zlib/contrib/minizip/unzip.c" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee /etc/apt/sources.list.d/folian-src.sources >/dev/null
    else
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/folian-src.list >/dev/null
    fi
    $sudo apt-get update
  fi
  download=$root/build/deps-download
  rm -rf "$download" "$deps_src"
  mkdir -p "$download" "$deps_src"
  if ! (cd "$download" && apt-get source expat zlib); then
    $sudo apt-get update
    (cd "$download" && apt-get source expat zlib)
  fi
  mv "$download"/expat-*/ "$deps_src/expat"
  mv "$download"/zlib-*/ "$deps_src/zlib"
  rm -rf "$download"
fi
