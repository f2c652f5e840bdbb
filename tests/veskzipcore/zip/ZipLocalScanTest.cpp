// A ZIP whose central directory cannot be used is listed from its local
// headers: the entries stored whole before the damage, then the damage text
// with the last entry read and the cause. Archives made by zip (plain, with
// ZIP64 sizes in the local headers, and streamed with ZIP64 data
// descriptors) are cut where each cause shows.
#include "veskzipcore/veskzipcore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The order matches the order in which the archives are made, so a case that lists n entries
// expects the first n names.
const char* const kNames[] = {"a.txt", "b.txt", "c.txt"};

// A miss records a test failure and returns 0 instead of npos, so the caller's later offset sums
// stay within the string.
std::size_t Find(const std::string& bytes, const std::string& what)
{
    const std::size_t at = bytes.find(what);
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? 0 : at;
}

} // namespace

// Each archive is built once, read into memory, and then cut to a different length for each case.
// Every cut copy is opened, listed and unpacked by a reader of its own.
TEST(ZipLocalScan, ListsTheEntriesStoredWholeBeforeTheDamage)
{
    CScopedHost scoped;
    CScratchFolder scratch;
    // Random bytes hardly compress, so each entry keeps close to 3000 bytes of data and the cut at
    // 200 bytes past the third header falls inside that data.
    for (int i = 0; i < 3; ++i)
        scratch.WriteFile(L"src/" + CString::FromUtf8(kNames[i]), RandomBytes(3000, static_cast<unsigned>(40 + i)));
    struct KIND
    {
        const char* what;
        std::vector<std::string> command;
    };
    // In the last kind the pipe keeps zip from seeking back to fill in the sizes in the local
    // headers, which is what makes it write data descriptors.
    const KIND kinds[] = {
        {"plain", {"zip", "-q", "z.zip", "a.txt", "b.txt", "c.txt"}},
        {"zip64 sizes", {"zip", "-q", "-fz", "z.zip", "a.txt", "b.txt", "c.txt"}},
        {"streamed", {"sh", "-c", "zip -q -fz - a.txt b.txt c.txt | cat > z.zip"}},
    };
    for (const KIND& kind : kinds) {
        SCOPED_TRACE(kind.what);
        ASSERT_EQ(RunCommandIn(scratch / L"src", kind.command), 0);
        const std::string bytes = CScratchFolder::ReadFile(scratch / L"src/z.zip");
        // zip adds to an archive that already exists, so the file must go before the next kind is
        // made under the same name.
        ASSERT_EQ(std::remove((scratch / L"src/z.zip").ToUtf8().c_str()), 0);
        // The first central header marks the end of the entries. Searching backwards from it for a
        // local header signature finds the last entry, c.txt.
        const std::size_t directory = Find(bytes, std::string("PK\x01\x02", 4));
        const std::size_t third = bytes.rfind(std::string("PK\x03\x04", 4), directory);
        ASSERT_GT(third, 0u);
        struct CASE
        {
            // nLength is the number of bytes kept from the front, nListed the number of names
            // expected, and damage the exact text.
            const char* what;
            std::size_t nLength;
            std::size_t nListed;
            std::string damage;
        };
        // Ten bytes are less than one 46-byte central header, and 20 bytes are less than the
        // 30-byte fixed part of a local header.
        const CASE cases[] = {
            {"cut inside the central directory", directory + 10, 3,
             "(The archive is damaged after \"c.txt\": the central directory is cut short and its end record is "
             "missing.)"},
            {"cut where the central directory begins", directory, 3,
             "(The archive is damaged after \"c.txt\": the central directory is missing.)"},
            {"cut inside the third entry's data", third + 200, 2,
             "(The archive is damaged after \"b.txt\": the central directory is missing and the file ends inside "
             "\"c.txt\".)"},
            {"cut inside the first header", 20, 0,
             "(The archive is damaged at its first entry: the central directory is missing and the file ends "
             "inside the header at offset 0.)"},
        };
        for (const CASE& test : cases) {
            SCOPED_TRACE(test.what);
            // The folder is named after both kind and case, so no run finds files that another one
            // unpacked.
            const CString folder = scratch / CString::FromUtf8(std::string(kind.what) + " " + test.what);
            const CString path = scratch.WriteFile(GetFileNamePart(folder) + L"/z.zip", bytes.substr(0, test.nLength));
            CZipUnpacker reader;
            // Damage does not make opening fail; it is asked for separately through IsDamaged and
            // GetDamageText.
            ASSERT_TRUE(reader.OpenArchive(path)) << reader.GetDetailedErrorMessage().ToUtf8();
            std::vector<std::string> listed;
            ZIPFILESHORTINFO record;
            // FindFile tells whether there is a first entry. FindNextFileW steps onto an entry and
            // tells whether another follows, so the record is read even when it returns false.
            for (bool more = reader.FindFile(); more;) {
                more = reader.FindNextFileW();
                ASSERT_TRUE(reader.GetFileShortInfo(record));
                listed.push_back(record.strPath.ToUtf8());
            }
            // With nListed 0 the range is empty, and the loop above must not have run.
            EXPECT_EQ(listed, std::vector<std::string>(kNames, kNames + test.nListed));
            EXPECT_TRUE(reader.IsDamaged());
            EXPECT_EQ(reader.GetDamageText().ToUtf8(), test.damage);

            // The entries listed extract whole (their CRCs pass); the run
            // fails with the damage text and writes nothing else.
            const CString out = folder + L"/out";
            ASSERT_TRUE(CreateDirectoryW(out));
            reader.SetIni(INIUNPACK());
            EXPECT_FALSE(reader.UnpackArchive(out));
            EXPECT_EQ(reader.GetDetailedErrorMessage().ToUtf8(), test.damage);
            std::vector<std::string> written;
            for (const auto& file : std::filesystem::directory_iterator(out.ToUtf8()))
                written.push_back(file.path().filename().string());
            // A directory iterator has no set order, while the listed names are already in
            // alphabetical order.
            std::sort(written.begin(), written.end());
            EXPECT_EQ(written, listed);
            for (const std::string& name : written) {
                EXPECT_TRUE(CScratchFolder::ReadFile(out + L"/" + CString::FromUtf8(name)) ==
                            CScratchFolder::ReadFile(scratch / (L"src/" + CString::FromUtf8(name))))
                    << name;
            }
        }
    }
}
