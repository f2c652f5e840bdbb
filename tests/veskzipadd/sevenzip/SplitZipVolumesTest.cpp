// A ZIP archive cut into numbered volumes by 7z (name.zip.001, ...): the
// volume row opens it from its first volume, lists it as python3's zipfile
// lists the joined file, and extracts it as 7z does.
#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/veskzipcore.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

namespace {

// Searches the rows AppendAddFormats supplies, so the test gets its reader through the registered
// factory. Returns null when no volumes row has a factory, which the caller must check before use.
std::unique_ptr<IArchiveReader> VolumesReader()
{
    std::vector<ARCHIVEFORMAT> rows;
    AppendAddFormats(rows);
    for (const ARCHIVEFORMAT& row : rows) {
        if (row.nType == ARCHIVE_7Z_VOLUMES && row.fnCreateReader)
            return row.fnCreateReader();
    }
    return nullptr;
}

// A set makes the comparison independent of entry order; a line that occurs twice counts once.
std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

} // namespace

TEST(SplitZipVolumes, OpenLikeTheJoinedZipArchive)
{
    CScratchFolder scratch;
    CScopedHost host;
    // Random bytes hardly compress, so this file alone needs about three volumes of 100k and its
    // data runs across volume borders.
    scratch.WriteFile(L"src/d/big.bin", RandomBytes(300000, 7));
    std::string numbers;
    for (int i = 0; i < 20000; ++i)
        numbers += std::to_string(i) + "\n";
    scratch.WriteFile(L"src/d/e/seq.txt", numbers);
    scratch.WriteFile(L"src/top.txt", "top");
    // No file path implies this folder, so it shows up only if its own entry is listed and
    // unpacked.
    ASSERT_TRUE(CreateDirectoryW(scratch / L"src/empty"));

    struct CASE
    {
        const char* what;
        const char* volumeSize; // 7z's -v
    };
    // The whole input is about 409,000 bytes: -v100k cuts the archive, while -v10m leaves a single
    // volume, x.zip.001.
    const CASE cases[] = {{"four", "-v100k"}, {"one", "-v10m"}};
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.what);
        const CString folder = scratch / CString::FromUtf8(test.what);
        ASSERT_TRUE(CreateDirectoryW(folder));
        ASSERT_EQ(RunCommandIn(scratch / L"src",
                               {"7z", "a", "-tzip", "-bd", "-bso0", test.volumeSize, (folder + L"/x.zip").ToUtf8(), "."}),
                  0);

        std::string zipfile;
        // The shell expands the pattern in sorted order, so cat joins the volumes in sequence.
        ASSERT_EQ(RunCommandIn(folder, {"sh", "-c",
                                        "cat x.zip.0* > joined && python3 -c \"import zipfile; "
                                        "print('\\n'.join(zipfile.ZipFile('joined').namelist()))\" && rm joined"},
                               &zipfile),
                  0)
            << zipfile;

        std::unique_ptr<IArchiveReader> reader = VolumesReader();
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->Open(folder + L"/x.zip.001")) << reader->GetDetailedError().ToUtf8();
        reader->StartWalk(CString(), true);
        ARCHIVEENTRY entry;
        WALKSTEP step;
        std::string ours;
        while ((step = reader->NextEntry(entry)) == WALKSTEP::Entry)
            ours += entry.strPath.ToUtf8() + "\n";
        // Damage ends the loop too, so the last step has to be checked as well as the list.
        EXPECT_EQ(step, WALKSTEP::End) << reader->GetDetailedError().ToUtf8();
        EXPECT_EQ(Lines(ours), Lines(zipfile));

        const CString out = folder + L"/ours";
        const CString theirs = folder + L"/7z";
        ASSERT_TRUE(CreateDirectoryW(out));
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_TRUE(reader->UnpackArchive(out)) << reader->GetDetailedError().ToUtf8();
        // 7z creates its output folder itself; ours had to exist before unpacking.
        ASSERT_EQ(RunCommandIn(folder, {"7z", "x", "-bd", "-bso0", "-o7z", "x.zip.001"}), 0);
        std::string diff;
        EXPECT_EQ(RunCommand({"diff", "-r", "--no-dereference", out.ToUtf8(), theirs.ToUtf8()}, &diff), 0) << diff;
    }
}
