#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12, and
# fetches the LZMA SDK C sources from Debian's 7zip source package into the
# build folder (kept there, so later builds do not fetch again). Source
# packages come through a scratch apt configuration: the machine's apt
# sources stay as they were.
# Usage: scripts/setup.sh [--file-managers] [build-folder]
#   --file-managers  also installs the real file managers with their Python
#                    bindings, the AT-SPI and session tools that drive them,
#                    and the Qt 5 and KIO headers of the Dolphin drop-menu
#                    plugin (about 12 minutes; `make test-file-managers`)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
file_managers=0
if [ "${1-}" = "--file-managers" ]; then file_managers=1; shift; fi
build=${1:-$here/build}
# shellcheck source=scripts/apt-temp-sources.sh
. "$here/scripts/apt-temp-sources.sh"

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

# Recommendations stay off, so every package the build, the program at run
# time and the tests need is named here.
packages=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev
  llvm # llvm-symbolizer: the fuzzers name the functions in their reports
  libwxgtk3.2-dev libglib2.0-dev libx11-dev
  zlib1g-dev libbz2-dev liblzma-dev libssl-dev libsqlite3-dev
  libmspack-dev libarchive-dev
  # the program at run time: GTK's default theme draws its marks from SVG
  # icons, which only the SVG pixbuf loader reads
  librsvg2-common adwaita-icon-theme hicolor-icon-theme
  xdg-utils libglib2.0-bin shared-mime-info
  # tests: GoogleTest, the X server and window manager, fixtures and oracles
  libgtest-dev
  xvfb xauth openbox x11-utils xdotool libgtk-3-dev
  p7zip-full zip unzip libarchive-tools gcab genisoimage xorriso udftools xz-utils bzip2
  python3 e2fsprogs
)

# Only for `make test-file-managers`: the file managers the adapters load
# into, their Python bindings, what drives them under Xvfb (a session bus,
# the accessibility bus and its Python client, xdotool) and what builds the
# Dolphin drop-menu plugin and its tests.
if [ "$file_managers" -eq 1 ]; then
  packages+=(
    nautilus python3-nautilus nemo nemo-python caja python3-caja thunar thunarx-python
    gir1.2-thunarx-3.0 # thunarx-python does not pull the typelib its extensions import
    dolphin kio kded5 breeze-icon-theme
    dbus dbus-x11 at-spi2-core libatk-adaptor python3-pyatspi gir1.2-atspi-2.0
    python3-gi gir1.2-gtk-3.0 xdotool
    qtbase5-dev libkf5kio-dev libkf5coreaddons-dev extra-cmake-modules
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Earlier set-ups left a deb-src list of their own among the machine's sources.
if [ -f /etc/apt/sources.list.d/veskzip-deb-src.list ]; then
  "${sudo[@]}" rm -f /etc/apt/sources.list.d/veskzip-deb-src.list
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The UnRAR library that reads RAR archives, with the unrar program the tests
# compare with, comes from Debian's non-free component (under its own
# licence), and so does the rar program that makes test archives: both through
# the scratch apt configuration, so the machine's apt sources stay as they
# were. Without rar the tests that need it skip and say why.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
if ! installed libunrar-dev || ! installed unrar; then
  echo "setup: installing libunrar-dev unrar from non-free"
  apt_temp_sources deb "main non-free" -- install -y --no-install-recommends libunrar-dev unrar
fi
if ! installed rar; then
  apt_temp_sources deb "main non-free" -- install -y --no-install-recommends rar \
    || echo "setup: rar cannot be installed; the RAR tests that make archives with it skip"
fi

# LZMA SDK C sources (never committed).
sdk=$build/_deps/lzma-sdk
if [ ! -f "$sdk/C/LzmaEnc.c" ]; then
  dl=$build/_deps/lzma-sdk-download
  rm -rf "$dl" "$sdk"
  mkdir -p "$dl" "$sdk"
  (cd "$dl" && apt_temp_sources deb-src main -- source --download-only 7zip)
  orig=$(ls "$dl"/7zip_*.orig.tar.* | head -n 1)
  tar -xf "$orig" -C "$sdk" --wildcards --no-anchored --strip-components=1 '*/C/*' 2>/dev/null \
    || tar -xf "$orig" -C "$sdk" --wildcards --no-anchored 'C/*'
  if [ ! -f "$sdk/C/LzmaEnc.c" ]; then
    # The tarball may hold C/ at its top level.
    rm -rf "$sdk"; mkdir -p "$sdk"
    tar -xf "$orig" -C "$sdk" --wildcards 'C/*'
  fi
  test -f "$sdk/C/LzmaEnc.c" || { echo "setup: LZMA SDK sources not found in $orig" >&2; exit 1; }
  rm -rf "$dl"
  echo "setup: LZMA SDK sources in $sdk/C"
fi

# libarchive's uuencoded RAR test archives (compressed, solid, volume sets,
# links, encryption) from Debian's libarchive source package, for the RAR
# reader's tests; only those files are kept, never committed.
rar_samples=$build/_deps/libarchive-rar
if [ ! -f "$rar_samples/test_read_format_rar.rar.uu" ]; then
  dl=$build/_deps/libarchive-download
  rm -rf "$dl" "$rar_samples"
  mkdir -p "$dl" "$rar_samples"
  (cd "$dl" && apt_temp_sources deb-src main -- source --download-only libarchive)
  orig=$(ls "$dl"/libarchive_*.orig.tar.* | head -n 1)
  names=(rar.rar rar_unicode.rar rar_windows.rar rar_compress_normal.rar rar_subblock.rar
    rar5_compressed.rar rar5_solid.rar rar5_multiple_files_solid.rar rar5_stored_manyfiles.rar
    rar5_symlink.rar rar5_hardlink.rar rar5_win32.rar
    rar_encryption_header.rar rar_encryption_data.rar rar_encryption_partially.rar
    'rar_multivolume.part000?.rar' 'rar5_multiarchive.part0?.rar' 'rar5_multiarchive_solid.part0?.rar')
  patterns=()
  for n in "${names[@]}"; do patterns+=("*/libarchive/test/test_read_format_$n.uu"); done
  tar -xf "$orig" -C "$rar_samples" --wildcards --strip-components=3 "${patterns[@]}"
  test -f "$rar_samples/test_read_format_rar.rar.uu" \
    || { echo "setup: libarchive's RAR samples not found in $orig" >&2; exit 1; }
  rm -rf "$dl"
  echo "setup: libarchive's RAR samples in $rar_samples"
fi
