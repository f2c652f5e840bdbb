/*
 * Turns two views of one archive into the same LISTEDENTRY records so that tests can compare them
 * with ==. ListWith7z parses the text of 7z's technical listing, and ListWithReader walks an open
 * reader and formats its numbers the way 7z prints them. Both leave a folder with nothing but its
 * path and flag. The stream operator makes a mismatch readable in the test output.
 */
#include "SevenZipListing.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

namespace {

// Packs a time such as "2021-07-01 05:30:07" into DOS form, where 7 seconds become 3 units of two.
// Text after the seconds is ignored, and an empty or incomplete time gives 0.
std::uint32_t DosFrom7zTime(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
        return 0;
    return (static_cast<std::uint32_t>(y - 1980) << 25) | (static_cast<std::uint32_t>(mo) << 21) |
           (static_cast<std::uint32_t>(d) << 16) | (static_cast<std::uint32_t>(h) << 11) |
           (static_cast<std::uint32_t>(mi) << 5) | static_cast<std::uint32_t>(s / 2);
}

} // namespace

bool ListWith7z(const CString& archive, std::vector<LISTEDENTRY>& entries, const std::string& password)
{
    std::vector<std::string> argv = {"7z", "l", "-slt", "-bd"};
    argv.push_back("-p" + password); // never waits for a typed password
    argv.push_back(archive.ToUtf8());
    std::string output;
    if (RunCommand(argv, &output) != 0)
        return false;
    entries.clear();
    // The part above the dashes describes the archive and has a Path line of its own, which would
    // pass for an entry. Without the dashes nothing is parsed and the list stays empty.
    std::istringstream in(output.substr(output.find("----------") == std::string::npos ? output.size()
                                                                                      : output.find("----------")));
    std::string line;
    // Points at the newest element and is set again at each Path line, because emplace_back may
    // move the vector's storage.
    LISTEDENTRY* current = nullptr;
    while (std::getline(in, line)) {
        // The split is at the first " = ", so a value that contains the same characters stays
        // whole.
        const std::size_t eq = line.find(" = ");
        const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 3);
        if (key == "Path") {
            entries.emplace_back();
            current = &entries.back();
            current->path = value;
        } else if (!current) {
            continue;
        } else if (key == "Size") {
            current->size = value.empty() ? 0 : std::stoull(value);
        } else if (key == "Packed Size") {
            current->packed = value.empty() ? 0 : std::stoull(value);
        } else if (key == "CRC") {
            current->crc = value.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
        } else if (key == "Attributes") {
            current->attributes = value;
            // The D must stand before the first space, in the Windows letters, as in "D
            // drwxr-xr-x". The Unix part after the space does not count.
            current->folder = value.find('D') != std::string::npos && value.find('D') < value.find(' ');
        } else if (key == "Method") {
            current->method = value;
        } else if (key == "Modified") {
            current->dosDateTime = DosFrom7zTime(value);
        }
    }
    // Folders carry only their path and the flag in the records.
    for (LISTEDENTRY& e : entries) {
        if (e.folder) {
            const std::string path = e.path, attributes = e.attributes;
            e = LISTEDENTRY();
            e.path = path;
            e.folder = true;
        }
    }
    return true;
}

std::vector<LISTEDENTRY> ListWithReader(C7zUnpacker& reader)
{
    std::vector<LISTEDENTRY> entries;
    bool more = reader.FindFile();
    while (more) {
        more = reader.FindNextFileW();
        SEVENZIPFILEFULLINFO r;
        // An unreadable entry fails the test but does not end it; the entries read so far are
        // returned.
        if (!reader.GetFileFullInfo(r)) {
            ADD_FAILURE() << "entry " << entries.size() << " unreadable";
            break;
        }
        LISTEDENTRY e;
        e.path = r.strPath.ToUtf8();
        // Top-level folders carry one flag and nested ones the other, so either makes a folder.
        e.folder = r.bIsFolder || r.bInFolder;
        if (!e.folder) {
            e.size = r.qwSize;
            e.packed = r.qwPackedSize;
            e.crc = r.dwCRC32;
            e.attributes = FormatAttributes(r.dwAttributes);
            e.method = r.strMethod.ToUtf8();
            e.dosDateTime = r.dwDosDateTime;
        }
        entries.push_back(e);
    }
    return entries;
}

std::string FormatAttributes(std::uint32_t attributes)
{
    // The letter's index is its bit number, so 0x21 gives "RA".
    static const char kLetters[] = "RHS8DA";
    std::string out;
    for (int bit = 0; bit < 6; ++bit) {
        if (attributes & (1u << bit))
            out += kLetters[bit];
    }
    // Bit 15 says that the upper half holds a Unix mode. For example 0x81A48020 has bit 5 set and
    // the mode 0100644, which gives "A -rw-r--r--".
    if (attributes & 0x8000) {
        const std::uint32_t mode = attributes >> 16;
        out += ' ';
        out += (mode & 0170000) == 0040000 ? 'd' : (mode & 0170000) == 0120000 ? 'l' : '-';
        const char* rwx = "rwxrwxrwx";
        // The mask moves from 0400, read for the owner, down to 0001, execute for others.
        for (int i = 0; i < 9; ++i)
            out += (mode & (0400u >> i)) ? rwx[i] : '-';
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const LISTEDENTRY& e)
{
    // The stream is set back to decimal, or later numbers written to it would come out in hex.
    return out << "{" << e.path << (e.folder ? " folder" : "") << " size " << e.size << " packed " << e.packed
               << " crc " << std::hex << e.crc << " dos " << e.dosDateTime << std::dec << " attr '" << e.attributes
               << "' method '" << e.method << "'}";
}
