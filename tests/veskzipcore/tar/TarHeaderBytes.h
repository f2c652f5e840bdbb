#pragma once

// Tar records built byte by byte for tests that need a header no tool
// writes: a field set by hand, a wrong checksum, a base-256 number.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace tartest {

// Writes text into the field at offset (no terminator added beyond the field).
inline void Put(std::string& record, std::size_t offset, const std::string& text)
{
    std::memcpy(record.data() + offset, text.data(), text.size());
}

inline std::string Octal(std::uint64_t value, int digits)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llo", digits, static_cast<unsigned long long>(value));
    return std::string(buf) + '\0';
}

// Sums the record with the checksum field as blanks and stores the sum.
inline void SetChecksum(std::string& record, bool asSigned = false)
{
    std::memset(record.data() + 148, ' ', 8);
    long long sum = 0;
    for (char c : record)
        sum += asSigned ? static_cast<signed char>(c) : static_cast<unsigned char>(c);
    Put(record, 148, Octal(static_cast<std::uint64_t>(sum) & 0777777, 6) + ' ');
}

// A POSIX ustar header; change sets more fields before the checksum.
inline std::string Header(const std::string& name, char type, std::uint64_t size,
                          const std::function<void(std::string&)>& change = {})
{
    std::string r(512, '\0');
    Put(r, 0, name.substr(0, 100));
    Put(r, 100, "0000644");
    Put(r, 108, "0001750");
    Put(r, 116, "0001750");
    Put(r, 124, Octal(size, 11));
    Put(r, 136, Octal(1700000000, 11));
    r[156] = type;
    Put(r, 257, std::string("ustar\0" "00", 8));
    Put(r, 265, "user");
    Put(r, 297, "group");
    if (change)
        change(r);
    SetChecksum(r);
    return r;
}

// size bytes of data padded to whole records.
inline std::string Data(const std::string& bytes)
{
    std::string d = bytes;
    d.resize((d.size() + 511) / 512 * 512, '\0');
    return d;
}

inline std::string EndRecords()
{
    return std::string(1024, '\0');
}

// One pax record "length key=value\n".
inline std::string PaxRecord(const std::string& key, const std::string& value)
{
    std::string body = " " + key + "=" + value + "\n";
    std::size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length)
        ++length;
    return std::to_string(length) + body;
}

} // namespace tartest
