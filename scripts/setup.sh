#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12, and
# fetches the LZMA SDK C sources from Debian's 7zip source package into the
# build folder (kept there, so later builds do not fetch again).
# Usage: scripts/setup.sh [build-folder]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

packages=(
  build-essential cmake pkg-config clang
  libwxgtk3.2-dev libglib2.0-dev
  zlib1g-dev libbz2-dev liblzma-dev libssl-dev libsqlite3-dev
  libmspack-dev libarchive-dev
  libgtest-dev
  p7zip-full zip unzip libarchive-tools gcab genisoimage udftools xz-utils bzip2
  xvfb xauth xdg-utils python3
  libglib2.0-bin shared-mime-info e2fsprogs
  openbox x11-utils libx11-dev
  libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

updated=0
apt_update() {
  [ "$updated" -eq 1 ] && return 0
  "${sudo[@]}" apt-get update -qq
  updated=1
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# LZMA SDK C sources (never committed).
sdk=$build/_deps/lzma-sdk
if [ ! -f "$sdk/C/LzmaEnc.c" ]; then
  src_list=/etc/apt/sources.list.d/veskzip-deb-src.list
  if [ ! -f "$src_list" ]; then
    # deb-src lines derived from the machine's own Debian sources (both the
    # one-line format and deb822 .sources files).
    tmp=$(mktemp)
    {
      if [ -f /etc/apt/sources.list ]; then
        grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' || true
      fi
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '
          function flush() {
            if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && uris != "" && suites != "") {
              n = split(uris, u, /[[:space:]]+/); m = split(suites, s, /[[:space:]]+/)
              for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) if (u[i] != "" && s[j] != "")
                printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), u[i], s[j], comps
            }
            types = uris = suites = comps = signed = ""
          }
          /^[[:space:]]*$/ { flush(); next }
          /^#/ { next }
          /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
          /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
          /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
          /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
          /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); signed = $0 }
          END { flush() }
        ' "$f"
      done
    } | grep -E 'debian' | sort -u > "$tmp"
    if [ ! -s "$tmp" ]; then
      echo "setup: no Debian apt source found to derive a deb-src entry from" >&2
      exit 1
    fi
    "${sudo[@]}" install -m 0644 "$tmp" "$src_list"
    rm -f "$tmp"
    updated=0
  fi
  apt_update
  dl=$build/_deps/lzma-sdk-download
  rm -rf "$dl" "$sdk"
  mkdir -p "$dl" "$sdk"
  (cd "$dl" && apt-get source --download-only -qq 7zip)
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
  apt_update
  dl=$build/_deps/libarchive-download
  rm -rf "$dl" "$rar_samples"
  mkdir -p "$dl" "$rar_samples"
  (cd "$dl" && apt-get source --download-only -qq libarchive)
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
