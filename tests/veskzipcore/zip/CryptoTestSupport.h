#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <string>

// Helpers of the cipher tests: data, CRCs, the AES extra field of fixtures,
// and a one-entry stored ZIP built around bytes the ciphers produced.

// Pseudo-random bytes (the same for the same seed).
std::string MakeTestBytes(std::size_t size, unsigned seed);
std::uint32_t Crc32Of(const std::string& data);

// The AES block (0x9901) of an extra field.
struct AesExtraField
{
    bool bFound = false;
    std::uint16_t wVersion = 0;
    int nStrength = 0;
    std::uint16_t wMethod = 0;
};
AesExtraField FindAesExtraField(const std::string& extra);

struct OneEntryZip
{
    std::string name = "entry.bin";
    std::uint16_t wVersionNeeded = 20;
    std::uint16_t wFlags = 0;
    std::uint16_t wMethod = 0;
    std::uint16_t wDosTime = 0x6000; // 12:00:00
    std::uint16_t wDosDate = 0x5A21; // 2025-01-01
    std::uint32_t dwCRC32 = 0;
    std::uint32_t dwSize = 0;
    std::string extra; // in both headers
    std::string data;  // the whole data area, encryption bytes included
};
// Local header, data, central header and end record; false when it cannot be written.
bool WriteOneEntryZip(const CString& path, const OneEntryZip& entry);
