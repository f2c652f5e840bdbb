/*
 * Builds fixtures for the cipher tests and reads back the AES parameters of an archive's extra
 * field. Every multi-byte number passes through one little-endian writer and one matching reader,
 * so both sides agree on byte order. The ZIP is assembled in memory first, because the end record
 * needs the size and offset of the central header, and is then written to disk in one go.
 */
#include "CryptoTestSupport.h"

#include <fstream>
#include <random>
#include <zlib.h>

namespace {

void Put(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Does no bounds check: the caller must make sure that at + bytes lies within the string.
std::uint32_t Get(const std::string& in, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

} // namespace

std::string MakeTestBytes(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(gen() & 0xFF);
    return data;
}

std::uint32_t Crc32Of(const std::string& data)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

AesExtraField FindAesExtraField(const std::string& extra)
{
    AesExtraField field;
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        std::uint32_t id = Get(extra, at, 2);
        std::size_t size = Get(extra, at + 2, 2);
        // The 4-byte block header plus 7 data bytes make the 11 checked here, so the reads at
        // offsets 4, 8 and 9 stay in range.
        if (id == 0x9901 && size == 7 && at + 11 <= extra.size() && extra.compare(at + 6, 2, "AE") == 0) {
            field.bFound = true;
            field.wVersion = static_cast<std::uint16_t>(Get(extra, at + 4, 2));
            field.nStrength = static_cast<int>(Get(extra, at + 8, 1));
            field.wMethod = static_cast<std::uint16_t>(Get(extra, at + 9, 2));
            return field;
        }
        // Skips a foreign block: one with 5 data bytes at offset 0 moves the scan to 9.
        at += 4 + size;
    }
    return field;
}

bool WriteOneEntryZip(const CString& path, const OneEntryZip& e)
{
    auto common = [&](std::string& out) {
        Put(out, e.wVersionNeeded, 2);
        Put(out, e.wFlags, 2);
        Put(out, e.wMethod, 2);
        Put(out, e.wDosTime, 2);
        Put(out, e.wDosDate, 2);
        Put(out, e.dwCRC32, 4);
        Put(out, static_cast<std::uint32_t>(e.data.size()), 4);
        Put(out, e.dwSize, 4);
        Put(out, static_cast<std::uint32_t>(e.name.size()), 2);
        Put(out, static_cast<std::uint32_t>(e.extra.size()), 2);
    };
    std::string zip;
    Put(zip, 0x04034b50, 4);
    common(zip);
    zip += e.name + e.extra + e.data;

    const std::size_t central = zip.size();
    Put(zip, 0x02014b50, 4);
    Put(zip, 0x031E, 2); // made by Unix, 3.0
    common(zip);
    Put(zip, 0, 2);          // comment length
    Put(zip, 0, 2);          // disk
    Put(zip, 0, 2);          // internal attributes
    // The Unix mode, a regular file with rw-r--r--, sits in the upper 16 bits.
    Put(zip, 0100644u << 16, 4);
    Put(zip, 0, 4);          // local header offset
    zip += e.name + e.extra;
    const std::size_t centralSize = zip.size() - central;

    Put(zip, 0x06054b50, 4);
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    Put(zip, 1, 2);
    Put(zip, 1, 2);
    Put(zip, static_cast<std::uint32_t>(centralSize), 4);
    Put(zip, static_cast<std::uint32_t>(central), 4);
    Put(zip, 0, 2);

    std::ofstream out(path.ToUtf8(), std::ios::binary | std::ios::trunc);
    out << zip;
    // Flushing before the test makes buffered write errors count in the result.
    return static_cast<bool>(out.flush());
}
