#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for its share
# of a bounded time over seed corpora made now by zip, 7z, tar, gzip, bzip2,
# xz, gcab, genisoimage, rar and python3's zipfile, tarfile and gzip: the ZIP
# listing, the ZIP extraction (every entry, with the password of the encrypted
# seeds), the tar listing, the gzip, bzip2 and xz readers, the cabinet and
# disc image readers, and the 7z and RAR readers through the format table. Exits non-zero when the fuzzer
# finds a crash, a leak or a sanitizer report (the input is kept as
# build-fuzz/crash-*).
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$here/build-fuzz
jobs=${JOBS:-$(nproc)}

cmake -S "$here/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVESK_LZMA_SDK_DIR="$here/build/_deps/lzma-sdk" >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_zip_reader fuzz_zip_extract fuzz_tar_reader fuzz_stream_reader fuzz_cab_reader fuzz_iso_reader \
  fuzz_sevenzip_reader fuzz_rar_reader

# Seed corpus: small archives of a small tree, by each outside tool.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds/src/docs/sub" "$seeds/zip"
for i in $(seq 1 60); do echo "line $i of a small text"; done > "$seeds/src/docs/readme.txt"
head -c 700 /dev/urandom > "$seeds/src/docs/sub/data.bin"
echo top > "$seeds/src/top.txt"
printf 'x' > "$seeds/src/docs/$(printf 'na\xc3\xafve.txt')"
out=$seeds/zip
(
  cd "$seeds/src"
  zip -q -r -9 "$out/zip-deflate.zip" docs top.txt
  zip -q -r -0 "$out/zip-store.zip" docs top.txt
  zip -q -r -P secret "$out/zip-encrypted.zip" docs top.txt
  zip -q -z "$out/zip-store.zip" <<<"an archive comment"
  for m in Copy Deflate BZip2 LZMA PPMd; do
    7z a -tzip -bd -mm=$m "$out/7z-$m.zip" docs top.txt >/dev/null
  done
  7z a -tzip -bd -mm=Deflate -psecret -mem=AES256 "$out/7z-aes.zip" docs top.txt >/dev/null
  python3 - "$out" <<'PY'
import sys, zipfile
out = sys.argv[1]
for name, method in (("stored", zipfile.ZIP_STORED), ("deflated", zipfile.ZIP_DEFLATED),
                     ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
    with zipfile.ZipFile(f"{out}/python-{name}.zip", "w", method) as z:
        z.write("docs/readme.txt")
        z.write("top.txt")
        z.writestr("docs/grüße.txt", b"utf-8 flagged name")
        z.writestr("folder/", b"")
zipfile.ZipFile(f"{out}/python-empty.zip", "w").close()
with zipfile.ZipFile(f"{out}/python-zip64.zip", "w") as z:
    with z.open("big.txt", "w", force_zip64=True) as f:
        f.write(b"small data in a ZIP64 entry")
PY
)
head -c 300 /dev/urandom > "$seeds/stub"
cat "$seeds/stub" "$out/zip-deflate.zip" > "$out/stub-prefixed.zip"

# Tar seeds: each format of GNU tar, and python3's tarfile with long names,
# links and a global pax header.
tarseeds=$seeds/tar
mkdir -p "$tarseeds"
ln -s docs/readme.txt "$seeds/src/link"
(
  cd "$seeds/src"
  for f in gnu oldgnu posix ustar v7; do
    tar cf "$tarseeds/tar-$f.tar" --format=$f docs top.txt link
  done
  python3 - "$tarseeds" <<'PY'
import io, sys, tarfile
out = sys.argv[1]
for name, fmt in (("pax", tarfile.PAX_FORMAT), ("gnu", tarfile.GNU_FORMAT), ("ustar", tarfile.USTAR_FORMAT)):
    with tarfile.open(f"{out}/python-{name}.tar", "w", format=fmt, pax_headers={"comment": "g"} if name == "pax" else None) as t:
        t.add("docs")
        long = ("d" * 60 + "/") * 2 + "e" * 20 if name == "ustar" else "x" * 300 + "/gr\u00fc\u00dfe.txt"
        i = tarfile.TarInfo(long); i.size = 3; t.addfile(i, io.BytesIO(b"abc"))
        i = tarfile.TarInfo("sl"); i.type = tarfile.SYMTYPE; i.linkname = "top.txt"; t.addfile(i)
PY
  # Sparse members: six runs of data (more than an old GNU header holds) in
  # a file of 256 KiB, in each of GNU tar's sparse forms.
  truncate -s 256K sparse.bin
  for at in 0 8 16 24 32 40; do printf 'run %s' "$at" | dd of=sparse.bin bs=4096 seek="$at" conv=notrunc status=none; done
  tar cf "$tarseeds/sparse-gnu.tar" --sparse --format=gnu sparse.bin top.txt
  for v in 0.0 0.1 1.0; do
    tar cf "$tarseeds/sparse-pax-$v.tar" --sparse --format=posix --sparse-version=$v sparse.bin top.txt
  done
  rm sparse.bin
)

# Stream seeds: gzip, bzip2 and xz of a text, of a tar and of concatenated
# members, with the names and filters the readers show.
streamseeds=$seeds/stream
mkdir -p "$streamseeds"
(
  cd "$seeds/src"
  for tool in gzip bzip2 xz; do
    $tool -c docs/readme.txt > "$streamseeds/text.$tool"
    $tool -c "$tarseeds/tar-gnu.tar" > "$streamseeds/tar.$tool"
    cat "$streamseeds/text.$tool" "$streamseeds/text.$tool" > "$streamseeds/twice.$tool"
    $tool -c < /dev/null > "$streamseeds/empty.$tool"
  done
  gzip -n -c "$tarseeds/python-pax.tar" > "$streamseeds/noname.gz"
  xz -c -C crc32 --delta=dist=4 --lzma2 docs/readme.txt > "$streamseeds/delta.xz"
  xz -c --x86 --lzma2 "$tarseeds/tar-ustar.tar" > "$streamseeds/bcj.xz"
  python3 - "$streamseeds" <<'PY'
import gzip, io, sys
out = sys.argv[1]
with open(f"{out}/named.gz", "wb") as raw:
    with gzip.GzipFile(filename="dir\\sub/../name.txt", mode="wb", fileobj=raw, mtime=86400) as g:
        g.write(b"named member")
PY
)

# Cabinet seeds: gcab's stored and MSZIP cabinets, with folders and a UTF-8 name,
# and one behind a short program stub.
cabseeds=$seeds/cab
mkdir -p "$cabseeds"
(
  cd "$seeds/src"
  gcab -c "$cabseeds/gcab-stored.cab" docs/readme.txt docs/sub/data.bin top.txt "docs/$(printf 'na\xc3\xafve.txt')"
  gcab -c -z "$cabseeds/gcab-mszip.cab" docs/readme.txt docs/sub/data.bin top.txt "docs/$(printf 'na\xc3\xafve.txt')"
  gcab -c -z -n "$cabseeds/gcab-nopath.cab" docs/readme.txt top.txt
  { printf 'MZ'; head -c 510 /dev/zero; cat "$cabseeds/gcab-nopath.cab"; } > "$cabseeds/program-stub.exe"
)

# Disc image seeds: genisoimage plain, with Joliet and Rock Ridge, and UDF;
# empty mkudffs images of three block sizes. Inputs may reach 256 KiB.
isoseeds=$seeds/iso
mkdir -p "$isoseeds" "$seeds/isosrc/DOCS"
echo text > "$seeds/isosrc/DOCS/A.TXT"
head -c 3000 /dev/urandom > "$seeds/isosrc/C.BIN"
genisoimage -quiet -o "$isoseeds/plain.iso" "$seeds/isosrc"
genisoimage -quiet -J -R -o "$isoseeds/jr.iso" "$seeds/isosrc"
genisoimage -quiet -udf -o "$isoseeds/udf.iso" "$seeds/isosrc"
for bs in 512 2048; do
  truncate -s $(( bs * 300 )) "$isoseeds/mkudffs-$bs.img"
  mkudffs --udfrev=1.02 --blocksize=$bs "$isoseeds/mkudffs-$bs.img" >/dev/null 2>&1 || rm -f "$isoseeds/mkudffs-$bs.img"
done

# 7z seeds: LZMA, LZMA2, PPMd, BZip2 and Deflate, solid and not, stored
# names encrypted or only the data. RAR seeds (when the rar
# program is installed): RAR 5 stored, compressed, solid, with links and a
# comment, and encrypted data (encrypted names would make every reopen derive
# the key again, a second each under the sanitizers).
szseeds=$seeds/7z
rarseeds=$seeds/rar
mkdir -p "$szseeds" "$rarseeds"
(
  cd "$seeds/src"
  for m in LZMA LZMA2 PPMd BZip2 Deflate Copy; do
    7z a -t7z -bd -bso0 -m0=$m -ms=off "$szseeds/7z-$m.7z" docs top.txt link
  done
  7z a -t7z -bd -bso0 -ms=on "$szseeds/7z-solid.7z" docs top.txt
  7z a -t7z -bd -bso0 -psecret "$szseeds/7z-data-encrypted.7z" docs top.txt
  7z a -t7z -bd -bso0 -psecret -mhe=on "$szseeds/7z-names-encrypted.7z" docs top.txt
  if command -v rar > /dev/null; then
    rar a -idq -ma5 -m0 "$rarseeds/stored.rar" docs top.txt
    rar a -idq -ma5 -m3 -ol "$rarseeds/links.rar" docs top.txt link
    rar a -idq -ma5 -s "$rarseeds/solid.rar" docs top.txt
    rar a -idq -ma5 -psecret "$rarseeds/data-encrypted.rar" docs top.txt
    echo "a comment" | rar c -idq -z"/dev/stdin" "$rarseeds/stored.rar" > /dev/null 2>&1 || true
  fi
)
[ -n "$(ls "$rarseeds")" ] || cp "$isoseeds/plain.iso" "$rarseeds/"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LC_ALL=C.UTF-8 TZ=UTC
# Each target gets its share of the total time.
targets=(zip_reader zip_extract tar_reader stream_reader cab_reader iso_reader sevenzip_reader rar_reader)
share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
run_target() { # name, corpus folder, seed folder[, longest input]
  mkdir -p "$2"
  "$build/fuzz_$1" -max_total_time="$share" -max_len="${4:-65536}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/" "$2" "$3"
}
run_target zip_reader "$build/corpus" "$out"
run_target zip_extract "$build/corpus-extract" "$out"
run_target tar_reader "$build/corpus-tar" "$tarseeds"
run_target stream_reader "$build/corpus-stream" "$streamseeds"
run_target cab_reader "$build/corpus-cab" "$cabseeds"
run_target iso_reader "$build/corpus-iso" "$isoseeds" 262144
run_target sevenzip_reader "$build/corpus-7z" "$szseeds"
run_target rar_reader "$build/corpus-rar" "$rarseeds"
