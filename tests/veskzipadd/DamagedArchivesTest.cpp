// A damaged archive never looks complete, whatever its type: each archive is
// made by its own tool, then cut at 60 % or corrupted in the middle, and read
// through the format table. Empty archives list nothing and extract whole.
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "rar/RarFixtures.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/veskzipcore.h"

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Six files of 4,000 bytes that do not compress, so each takes its share of
// every archive and a cut at 60 % lands among them.
constexpr int kFiles = 6;

std::string FileData(int index)
{
    return RandomBytes(4000, static_cast<unsigned>(index));
}

std::string FileName(int index)
{
    return "d/f" + std::to_string(index) + ".txt";
}

std::unique_ptr<IArchiveReader> CreateReader(int type)
{
    std::vector<ARCHIVEFORMAT> rows;
    AppendCoreFormats(rows);
    AppendAddFormats(rows);
    for (const ARCHIVEFORMAT& row : rows) {
        if (row.nType == type && row.fnCreateReader)
            return row.fnCreateReader();
    }
    ADD_FAILURE() << "no reader of type " << type;
    return nullptr;
}

struct WALK
{
    std::vector<std::string> files; // file entries in walk order
    WALKSTEP end = WALKSTEP::Entry;
    CString text;
};

WALK WalkAll(IArchiveReader& reader)
{
    WALK walk;
    reader.StartWalk(CString(), false);
    ARCHIVEENTRY entry;
    while ((walk.end = reader.NextEntry(entry)) == WALKSTEP::Entry) {
        if (!entry.bIsFolder)
            walk.files.push_back(entry.strPath.ToUtf8());
    }
    walk.text = reader.GetDetailedError();
    return walk;
}

// A tar inside a compressed file shows below the member's folder: the walk
// of that folder is the listing of its entries.
WALK WalkMember(IArchiveReader& reader, const CString& member)
{
    WALK walk;
    reader.StartWalk(member + L"/", false);
    ARCHIVEENTRY entry;
    const std::string prefix = member.ToUtf8() + "/";
    while ((walk.end = reader.NextEntry(entry)) == WALKSTEP::Entry) {
        const std::string path = entry.strPath.ToUtf8();
        if (!entry.bIsFolder && path.starts_with(prefix))
            walk.files.push_back(path.substr(prefix.size()));
    }
    walk.text = reader.GetDetailedError();
    return walk;
}

struct KIND
{
    const char* what;
    int type;
    const wchar_t* file;
    std::vector<std::string> command; // run in the folder that holds d/
    const wchar_t* member;            // the tar's member name in a compressed file
};

// How a damaged archive shows that it is not complete.
enum class SHOWS {
    OpenFails,  // its directory lies behind the damage: the open says it is damaged
    WalkDamage, // the walk ends on damage after the entries before it
    DataError,  // the listing is whole (no check covers the data); extraction
                // fails with a text that names the damaged entry
};

// Where the archive is damaged.
enum class DAMAGE {
    Cut,    // cut at 60 %
    Middle, // a header, checksum or directory record in the middle (see the cases)
    Data,   // a byte of the fourth file's data
};

// The first count files of the walk, in walk order.
std::vector<std::string> Head(const std::vector<std::string>& files, std::size_t count)
{
    const auto end = files.begin() + static_cast<std::ptrdiff_t>(std::min(count, files.size()));
    return std::vector<std::string>(files.begin(), end);
}

std::size_t At(const std::string& bytes, const std::string& what, bool last)
{
    const std::size_t at = last ? bytes.rfind(what) : bytes.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? bytes.size() / 2 : at;
}

void Flip(std::string& bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
}

} // namespace

class DamagedArchives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 1; i <= kFiles; ++i)
            m_scratch.WriteFile(L"src/" + CString::FromUtf8(FileName(i)), FileData(i));
    }

    // The archive of the tree made by the kind's tool; the RAR archive by
    // the rar program (RAR 5, stored), from the same files.
    CString Make(const KIND& kind)
    {
        if (kind.command.empty()) {
            std::vector<std::string> arguments = {"-ma5", "-m0", "a.rar"};
            for (int i = 1; i <= kFiles; ++i)
                arguments.push_back(FileName(i));
            EXPECT_TRUE(MakeWithRar(m_scratch / L"src", arguments));
            return m_scratch / L"src/a.rar";
        }
        EXPECT_EQ(RunCommandIn(m_scratch / L"src", kind.command), 0) << kind.what;
        return m_scratch / CString(L"src/") + kind.file;
    }

    CScratchFolder m_scratch;
};

// Each kind of archive, cut at 60 % and damaged in the middle (a header's
// checksum, a central header's signature, a directory record, compressed
// data). Whatever the format keeps before the damage lists and extracts; the
// walk or the open says the archive is damaged, and extracting the whole
// archive returns false with the same text after writing the files before it.
TEST_F(DamagedArchives, NeverLookComplete)
{
    CScopedHost scoped;
    const KIND kinds[] = {
        {"tar", ARCHIVE_TAR, L"a.tar", {"tar", "cf", "a.tar", "d"}, nullptr},
        {"tar.gz", ARCHIVE_GZIP, L"a.tar.gz", {"tar", "czf", "a.tar.gz", "d"}, L"a.tar"},
        {"tar.bz2", ARCHIVE_BZIP2, L"a.tar.bz2", {"tar", "cjf", "a.tar.bz2", "d"}, L"a.tar"},
        {"tar.xz", ARCHIVE_XZ, L"a.tar.xz", {"tar", "cJf", "a.tar.xz", "d"}, L"a.tar"},
        {"zip", ARCHIVE_ZIP, L"a.zip", {"zip", "-qr", "a.zip", "d"}, nullptr},
        // Written as a stream: each entry's sizes follow its data in a descriptor.
        {"zip stream", ARCHIVE_ZIP, L"s.zip", {"sh", "-c", "zip -qr - d | cat > s.zip"}, nullptr},
        {"7z", ARCHIVE_7Z, L"a.7z", {"7z", "a", "-bd", "-bso0", "-mx=0", "a.7z", "d"}, nullptr},
        {"cab", ARCHIVE_CAB, L"a.cab",
         {"gcab", "-c", "a.cab", "d/f1.txt", "d/f2.txt", "d/f3.txt", "d/f4.txt", "d/f5.txt", "d/f6.txt"}, nullptr},
        {"iso", ARCHIVE_ISO, L"a.iso", {"genisoimage", "-quiet", "-o", "a.iso", "d"}, nullptr},
        {"udf", ARCHIVE_ISO, L"u.iso", {"genisoimage", "-quiet", "-udf", "-o", "u.iso", "d"}, nullptr},
        {"rar", ARCHIVE_RAR, L"a.rar", {}, nullptr},
    };
    // What each damage shows, and how many files (in walk order) extract
    // whole. The middle's damage: tar, the checksum of f4's header; ZIP, the
    // signature of f4's central header; ISO, the length of F4's directory
    // record; UDF, the tag of f4's file identifier; the others, a byte of
    // their data. (The UnRAR library hands out a RAR file header whose
    // checksum fails and reports the failure only at the end of the walk,
    // so RAR's damage is a cut and a byte of data.)
    struct CASE
    {
        const char* kind;
        DAMAGE damage;
        SHOWS shows;
        std::size_t nWhole;
    };
    // bzip2 decodes a block whole, so damage anywhere in its one block
    // leaves nothing before it; gzip's stored blocks show damage only at the
    // member's check value; a cabinet's files share one data block. A ZIP cut
    // short lists the entries its local headers hold whole; a 7z archive
    // keeps its list at its end, so nothing of it lists.
    const CASE cases[] = {
        {"tar", DAMAGE::Cut, SHOWS::WalkDamage, 3},     {"tar", DAMAGE::Middle, SHOWS::WalkDamage, 3},
        {"tar.gz", DAMAGE::Cut, SHOWS::WalkDamage, 3},  {"tar.gz", DAMAGE::Middle, SHOWS::WalkDamage, 2},
        {"tar.bz2", DAMAGE::Cut, SHOWS::WalkDamage, 0}, {"tar.bz2", DAMAGE::Middle, SHOWS::DataError, 0},
        {"tar.xz", DAMAGE::Cut, SHOWS::WalkDamage, 3},  {"tar.xz", DAMAGE::Middle, SHOWS::WalkDamage, 2},
        {"zip", DAMAGE::Cut, SHOWS::WalkDamage, 3},     {"zip", DAMAGE::Middle, SHOWS::WalkDamage, 3},
        {"zip", DAMAGE::Data, SHOWS::DataError, 3},     {"zip stream", DAMAGE::Cut, SHOWS::WalkDamage, 3},
        {"zip stream", DAMAGE::Data, SHOWS::DataError, 3},
        {"7z", DAMAGE::Cut, SHOWS::OpenFails, 0},       {"7z", DAMAGE::Middle, SHOWS::DataError, 3},
        {"cab", DAMAGE::Cut, SHOWS::WalkDamage, 0},     {"cab", DAMAGE::Middle, SHOWS::DataError, 0},
        {"iso", DAMAGE::Cut, SHOWS::WalkDamage, 6},     {"iso", DAMAGE::Middle, SHOWS::WalkDamage, 3},
        {"udf", DAMAGE::Cut, SHOWS::WalkDamage, 0},     {"udf", DAMAGE::Middle, SHOWS::WalkDamage, 3},
        {"rar", DAMAGE::Cut, SHOWS::WalkDamage, 3},     {"rar", DAMAGE::Data, SHOWS::DataError, 3},
    };
    const char* const damages[] = {"-cut", "-middle", "-data"};
    for (const CASE& test : cases) {
        const KIND& kind = *std::find_if(std::begin(kinds), std::end(kinds),
                                         [&](const KIND& k) { return std::string(k.what) == test.kind; });
        if (kind.type == ARCHIVE_RAR && !HaveRarProgram()) {
            std::cout << "RAR cases skipped: the rar program is not installed\n";
            continue;
        }
        const std::string label = std::string(kind.what) + damages[static_cast<int>(test.damage)];
        SCOPED_TRACE(label);
        const CString name = CString::FromUtf8(label);
        const CString path = Make(kind);
        std::string bytes = CScratchFolder::ReadFile(path);
        ASSERT_FALSE(bytes.empty());

        // What the whole archive lists and extracts.
        std::unique_ptr<IArchiveReader> reader = CreateReader(kind.type);
        ASSERT_TRUE(reader && reader->Open(path));
        const WALK whole = kind.member ? WalkMember(*reader, kind.member) : WalkAll(*reader);
        ASSERT_EQ(whole.end, WALKSTEP::End);
        ASSERT_GE(whole.files.size(), 5u);
        const CString reference = m_scratch / (L"whole-" + name);
        ASSERT_TRUE(CreateDirectoryW(reference));
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        ASSERT_TRUE(reader->UnpackArchive(reference));
        reader.reset();

        // The fourth file in the archive's order (tar and ZIP keep the
        // order the tool read the folder in).
        const std::string fourth = whole.files[3];
        if (test.damage == DAMAGE::Cut) {
            bytes.resize(bytes.size() * 6 / 10);
        } else if (test.damage == DAMAGE::Data) {
            Flip(bytes, At(bytes, fourth, false) + fourth.size() + 100); // past its local header's extra field
        } else if (kind.type == ARCHIVE_TAR) {
            Flip(bytes, At(bytes, fourth + '\0', false) + 148);
        } else if (kind.type == ARCHIVE_ZIP) {
            Flip(bytes, At(bytes, fourth, true) - 46);
        } else if (kind.type == ARCHIVE_RAR) {
            Flip(bytes, At(bytes, fourth, false)); // the name in its header: the header's CRC fails
        } else if (kind.type == ARCHIVE_ISO) {
            if (std::string(kind.what) == "udf") // the tag checksum, 38 bytes before the name's dstring
                Flip(bytes, At(bytes, std::string(1, '\x08') + fourth, false) - 38 + 4);
            else
                bytes[At(bytes, fourth + ";1", false) - 1] = static_cast<char>(0xFF); // its name's length
        } else {
            Flip(bytes, bytes.size() / 2);
        }
        // The damaged copy keeps the archive's name (a compressed file's
        // member is named after it).
        const CString damaged = m_scratch.WriteFile(name + L"/" + kind.file, bytes);
        reader = CreateReader(kind.type);
        const bool opened = reader->Open(damaged);
        EXPECT_EQ(!opened, test.shows == SHOWS::OpenFails) << reader->GetDetailedError().ToUtf8();
        if (!opened) {
            EXPECT_EQ(reader->GetDetailedError().Left(24), L"(The archive is damaged:")
                << reader->GetDetailedError().ToUtf8();
            continue;
        }
        const WALK walk = kind.member ? WalkMember(*reader, kind.member) : WalkAll(*reader);
        // The entries listed are the whole archive's first ones, at least
        // those that extract whole.
        EXPECT_EQ(walk.files, Head(whole.files, walk.files.size()));
        EXPECT_GE(walk.files.size(), test.nWhole);
        if (test.shows == SHOWS::WalkDamage) {
            EXPECT_EQ(walk.end, WALKSTEP::Damaged);
            EXPECT_EQ(walk.text.Left(24), L"(The archive is damaged ") << walk.text.ToUtf8();
            // The texts of the archive say so.
            EXPECT_NE(reader->GetArchiveOutputInfo().Find(walk.text), -1);
        } else {
            EXPECT_EQ(walk.end, WALKSTEP::End);
        }

        const CString out = m_scratch / (L"out-" + name);
        ASSERT_TRUE(CreateDirectoryW(out));
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_FALSE(reader->UnpackArchive(out));
        EXPECT_FALSE(reader->GetDetailedError().IsEmpty());
        // Damage is said in texts, never in a message.
        for (const CScriptedEngineHost::Asked& asked : scoped.host.asked) {
            if (asked.kind == CScriptedEngineHost::Asked::Box)
                ADD_FAILURE() << "message: " << asked.strText.ToUtf8();
        }
        scoped.host.asked.clear();
        if (test.shows == SHOWS::WalkDamage) {
            EXPECT_EQ(reader->GetDetailedError(), walk.text);
        } else {
            // The damaged entry is named (a compressed file's member is its
            // first entry), with the cause after it.
            const std::string text = reader->GetDetailedError().ToUtf8();
            const std::string named = "(The archive is damaged at \"";
            const std::size_t quote = text.find("\": ", named.size());
            if (text.starts_with(named) && quote != std::string::npos) {
                const std::string entry = text.substr(named.size(), quote - named.size());
                EXPECT_NE(std::find(walk.files.begin(), walk.files.end(), entry), walk.files.end()) << text;
            } else {
                EXPECT_TRUE(text.starts_with("(The archive is damaged at its first entry: ")) << text;
            }
        }
        // The files before the damage are written whole.
        for (const std::string& file : Head(walk.files, test.nWhole)) {
            EXPECT_TRUE(CScratchFolder::ReadFile(out + L"/" + CString::FromUtf8(file)) ==
                        CScratchFolder::ReadFile(reference + L"/" + CString::FromUtf8(file)))
                << file;
        }
    }
}

// bzip2 decodes block by block: damage in a later block, a cut or a changed
// byte, leaves the entries of the blocks before it listed and extracted.
TEST_F(DamagedArchives, BZip2BlocksBeforeTheDamageList)
{
    CScopedHost scoped;
    // Six files of 60,000 bytes that do not compress, in blocks of 100 kB.
    for (int i = 1; i <= kFiles; ++i)
        m_scratch.WriteFile(L"big/b/f" + CString::FromUtf8(std::to_string(i)) + L".bin",
                            RandomBytes(60000, static_cast<unsigned>(100 + i)));
    ASSERT_EQ(RunCommandIn(m_scratch / L"big", {"tar", "-I", "bzip2 -1", "-cf", "b.tar.bz2", "b"}), 0);
    const std::string bytes = CScratchFolder::ReadFile(m_scratch / L"big/b.tar.bz2");
    std::unique_ptr<IArchiveReader> reader = CreateReader(ARCHIVE_BZIP2);
    ASSERT_TRUE(reader && reader->Open(m_scratch / L"big/b.tar.bz2"));
    const WALK whole = WalkMember(*reader, L"b.tar");
    ASSERT_EQ(whole.end, WALKSTEP::End);
    ASSERT_EQ(whole.files.size(), static_cast<std::size_t>(kFiles));
    reader.reset();

    struct CASE
    {
        const char* what;
        std::size_t nLength; // the damaged copy's length
        std::size_t nFlip;   // the byte changed (nLength: none)
    };
    const CASE cases[] = {
        {"cut at 60 %", bytes.size() * 6 / 10, bytes.size() * 6 / 10},
        {"a byte at 75 %", bytes.size(), bytes.size() * 3 / 4},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.what);
        std::string damaged = bytes.substr(0, test.nLength);
        if (test.nFlip < damaged.size())
            Flip(damaged, test.nFlip);
        const CString folder = m_scratch / CString::FromUtf8(std::string("bz2-") + test.what);
        const CString path = m_scratch.WriteFile(GetFileNamePart(folder) + L"/b.tar.bz2", damaged);
        reader = CreateReader(ARCHIVE_BZIP2);
        ASSERT_TRUE(reader->Open(path)) << reader->GetDetailedError().ToUtf8();
        const WALK walk = WalkMember(*reader, L"b.tar");
        EXPECT_EQ(walk.end, WALKSTEP::Damaged);
        EXPECT_GE(walk.files.size(), 2u);
        EXPECT_LT(walk.files.size(), whole.files.size());
        EXPECT_EQ(walk.files, Head(whole.files, walk.files.size()));

        const CString out = folder + L"/out";
        ASSERT_TRUE(CreateDirectoryW(out));
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_FALSE(reader->UnpackArchive(out));
        EXPECT_EQ(reader->GetDetailedError(), walk.text);
        // The last file listed may be the one the damage cuts.
        for (const std::string& file : Head(walk.files, walk.files.size() - 1)) {
            EXPECT_TRUE(CScratchFolder::ReadFile(out + L"/" + CString::FromUtf8(file)) ==
                        CScratchFolder::ReadFile(m_scratch / (L"big/" + CString::FromUtf8(file))))
                << file;
        }
    }
}

// An archive with no entries is an end, not damage: it lists nothing, and
// extracting it whole succeeds with nothing written.
TEST_F(DamagedArchives, EmptyArchivesListNothingAndExtractWhole)
{
    CScopedHost scoped;
    const KIND kinds[] = {
        {"tar", ARCHIVE_TAR, L"e.tar", {"tar", "cf", "e.tar", "--files-from", "/dev/null"}, nullptr},
        {"7z", ARCHIVE_7Z, L"e.7z", {"7z", "a", "-bd", "-bso0", "e.7z"}, nullptr},
        {"zip", ARCHIVE_ZIP, L"e.zip", {"python3", "-c", "import zipfile; zipfile.ZipFile('e.zip', 'w').close()"},
         nullptr},
    };
    for (const KIND& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const CString folder = m_scratch / (CString(L"empty-") + CString::FromUtf8(kind.what));
        ASSERT_TRUE(CreateDirectoryW(folder));
        ASSERT_EQ(RunCommandIn(folder, kind.command), 0);
        std::unique_ptr<IArchiveReader> reader = CreateReader(kind.type);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->Open(folder + L"/" + kind.file)) << reader->GetDetailedError().ToUtf8();
        const WALK walk = WalkAll(*reader);
        EXPECT_TRUE(walk.files.empty());
        EXPECT_EQ(walk.end, WALKSTEP::End);
        const CString out = m_scratch / (CString(L"out-") + CString::FromUtf8(kind.what));
        ASSERT_TRUE(CreateDirectoryW(out));
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_TRUE(reader->UnpackArchive(out)) << reader->GetDetailedError().ToUtf8();
        EXPECT_TRUE(TreePaths(out).empty());
    }
}
