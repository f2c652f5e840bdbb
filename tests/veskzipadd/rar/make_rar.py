#!/usr/bin/env python3
"""Writes stored (method 0) RAR 4 or RAR 5 archives, also volume sets, from
the published descriptions of both formats.

Usage: make_rar.py 4|5 OUTPUT [VOLUME_SIZE] < manifest.json

The manifest is a list of entries in archive order:
  {"name": "docs/a.txt", "data": "<hex>", "mtime": 1300000000, "mode": 420}
  {"name": "docs", "dir": true}
"src": "/path" takes the data from a file in place of "data".
"host": "win" stores Windows attributes ("attr") in place of a Unix mode.
With VOLUME_SIZE the file data is cut into volumes OUTPUT.part1.rar,
.part2.rar, ... holding at most that many data bytes each (OUTPUT without
its ".rar").
"""
import json
import struct
import sys
import time
import zlib


def dos_time(seconds):
    t = time.localtime(seconds)
    return ((t.tm_year - 1980) << 25) | (t.tm_mon << 21) | (t.tm_mday << 16) | \
        (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2)


# ---- RAR 4 -----------------------------------------------------------------

def rar4_block(head_type, flags, body):
    head = struct.pack("<BHH", head_type, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head


def rar4_main(volume, first, numbering):
    flags = 0
    if volume:
        flags |= 0x0001
        flags |= 0x0010 if numbering else 0
        flags |= 0x0100 if first else 0
    return b"Rar!\x1a\x07\x00" + rar4_block(0x73, flags, struct.pack("<HI", 0, 0))


def rar4_file(e, part, size, split_before, split_after, crc):
    name = e["name"].encode("utf-8")
    flags = 0x8000
    if split_before:
        flags |= 0x01
    if split_after:
        flags |= 0x02
    if any(b >= 0x80 for b in name):
        flags |= 0x0200  # Unicode flag without a zero byte: the name is UTF-8
    win = e.get("host") == "win"
    if e.get("dir"):
        flags |= 0xE0
        attr = e.get("attr", 0x10) if win else e.get("mode", 0o40755)
    else:
        attr = e.get("attr", 0x20) if win else e.get("mode", 0o100644)
    body = struct.pack("<IIBIIBBHI", len(part), size, 2 if win else 3, crc,
                       dos_time(e.get("mtime", 1300000000)), 20, 0x30, len(name), attr) + name
    return rar4_block(0x74, flags, body) + part


def rar4_end(more):
    return rar4_block(0x7B, 0x4000 | (0x0001 if more else 0), b"")


# ---- RAR 5 -----------------------------------------------------------------

def vint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def rar5_block(head_type, flags, fields, data_size=None):
    if data_size is not None:
        flags |= 0x0002
    body = vint(head_type) + vint(flags)
    if data_size is not None:
        body += vint(data_size)
    body += fields
    head = vint(len(body)) + body
    return struct.pack("<I", zlib.crc32(head)) + head


def rar5_main(volume, number):
    arc_flags = 0
    extra = b""
    if volume:
        arc_flags |= 0x0001
        if number > 0:
            arc_flags |= 0x0002
            extra = vint(number)
    return b"Rar!\x1a\x07\x01\x00" + rar5_block(1, 0, vint(arc_flags) + extra)


def rar5_file(e, part, size, split_before, split_after, crc):
    name = e["name"].encode("utf-8")
    flags = 0
    if split_before:
        flags |= 0x0008
    if split_after:
        flags |= 0x0010
    win = e.get("host") == "win"
    file_flags = 0x0002  # modification time present
    if e.get("dir"):
        file_flags |= 0x0001
        attr = e.get("attr", 0x10) if win else e.get("mode", 0o40755)
    else:
        attr = e.get("attr", 0x20) if win else e.get("mode", 0o100644)
    if crc is not None:
        file_flags |= 0x0004
    fields = vint(file_flags) + vint(size) + vint(attr) + struct.pack("<I", e.get("mtime", 1300000000))
    if crc is not None:
        fields += struct.pack("<I", crc)
    fields += vint(0) + vint(0 if win else 1) + vint(len(name)) + name
    return rar5_block(2, flags, fields, data_size=len(part)) + part


def rar5_end(more):
    return rar5_block(5, 0, vint(0x0001 if more else 0))


# ---- volumes ---------------------------------------------------------------

def write(version, output, entries, volume_size):
    main = rar4_main if version == 4 else None
    volumes = [[]]  # blocks of each volume
    room = [volume_size]

    def put(block, data_len):
        if volume_size and room[0] < data_len and volumes[-1]:
            volumes.append([])
            room[0] = volume_size
        volumes[-1].append(block)
        room[0] -= data_len

    for e in entries:
        if "src" in e:
            with open(e["src"], "rb") as f:
                data = f.read()
        else:
            data = bytes.fromhex(e.get("data", ""))
        crc = zlib.crc32(data)
        make = rar4_file if version == 4 else rar5_file
        if e.get("dir") or not volume_size or len(data) <= room[0]:
            put(make(e, data, len(data), False, False, crc), len(data))
            continue
        offset = 0
        while offset < len(data) or offset == 0:
            take = max(1, min(room[0], len(data) - offset)) if volume_size else len(data)
            part = data[offset:offset + take]
            last = offset + take >= len(data)
            part_crc = crc if last else (zlib.crc32(part) if version == 4 else None)
            volumes[-1].append(make(e, part, len(data), offset > 0, not last, part_crc))
            room[0] -= len(part)
            offset += take
            if not last:
                volumes.append([])
                room[0] = volume_size
            else:
                break

    multi = len(volumes) > 1 or volume_size
    names = []
    base = output[:-4] if output.endswith(".rar") else output
    for i, blocks in enumerate(volumes):
        more = i + 1 < len(volumes)
        if version == 4:
            head = main(bool(multi), i == 0, True)
            tail = rar4_end(more)
        else:
            head = rar5_main(bool(multi), i)
            tail = rar5_end(more)
        name = "%s.part%d.rar" % (base, i + 1) if multi else output
        with open(name, "wb") as f:
            f.write(head + b"".join(blocks) + tail)
        names.append(name)
    print("\n".join(names))


if __name__ == "__main__":
    write(int(sys.argv[1]), sys.argv[2], json.load(sys.stdin), int(sys.argv[3]) if len(sys.argv) > 3 else 0)
