// The adapter template over readers whose walks end the two ways the engine
// interface allows (at the end, or at damage), and whose folder records
// differ from ZIP's; the concept that states what it needs of a reader.
#include "veskzipcore/common/ReaderAdapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FAKERECORD
{
    CString strPath;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
    QWORD qwSize = 0;
    QWORD qwPackedSize = 0;
};

// A reader with the engine operations by name over a list of records.
// bZipStyle: FindNextFileW tells whether another entry follows; otherwise it
// tells whether the step succeeded and the end shows as a failed record read.
class CFakeReader
{
public:
    static inline std::vector<FAKERECORD> records;
    static inline bool bZipStyle = true;
    // Records from this index on cannot be read: the archive is damaged there.
    static inline std::size_t nDamagedAt = SIZE_MAX;

    bool OpenArchive(const CString&) { return true; }
    bool CloseArchive() { return true; }
    bool FindFile()
    {
        m_index = -1;
        return !records.empty();
    }
    bool FindNextFileW()
    {
        ++m_index;
        if (bZipStyle)
            return m_index + 1 < static_cast<int>(records.size());
        return m_index < static_cast<int>(records.size());
    }
    bool GetFileShortInfo(FAKERECORD& record) { return Read(record); }
    bool GetFileFullInfo(FAKERECORD& record) { return Read(record); }
    bool IsFolder(const CString&) { return false; }
    CString GetFileOutputInfo(const CString&) { return CString(); }
    CString GetFolderOutputInfo(const CString&) { return CString(); }
    CString GetArchiveOutputInfo() { return CString(); }
    void SetHandleDialogProgress(HWND) {}
    void SetWndFileTree(CWnd*) {}
    void SetIni(const INIUNPACK&) {}
    void SetIniYesToAll(const INIYESTOALL&) {}
    void GetIniYesToAll(INIYESTOALL&) const {}
    bool UnpackFile(const CString&, const CString&) { return false; }
    bool UnpackFolder(const CString&, const CString&) { return false; }
    bool UnpackArchive(const CString&) { return false; }
    // This reader has no interruption and no failure text of its own.
    bool IsAborted() const { return false; }
    bool IsDetailedError() const { return false; }
    CString GetDetailedErrorMessage() const { return CString(); }
    bool IsDamaged() const { return m_bDamaged; }
    CString GetDamageText() const { return m_bDamaged ? CString(L"(damaged)") : CString(); }

private:
    bool Read(FAKERECORD& record)
    {
        if (m_index >= 0 && static_cast<std::size_t>(m_index) >= nDamagedAt)
            m_bDamaged = true;
        if (m_index < 0 || m_index >= static_cast<int>(records.size()) || m_bDamaged)
            return false;
        record = records[static_cast<std::size_t>(m_index)];
        return true;
    }
    int m_index = -1;
    bool m_bDamaged = false;
};

// A reader without the damage operations does not fit the adapter.
struct CReaderWithoutDamage : CFakeReader
{
    bool IsDamaged() = delete;
};
static_assert(EngineReader<CFakeReader, FAKERECORD, FAKERECORD>);
static_assert(!EngineReader<CReaderWithoutDamage, FAKERECORD, FAKERECORD>);

// Nested folders carry bInFolder without a trailing "/", and files neither
// flag, as the 7z and RAR readers record them.
class CFakeAdapter : public CReaderAdapter<CFakeReader, FAKERECORD, FAKERECORD>
{
protected:
    BYTE IsFolderRecord(const CString&, BYTE bIsFolder, BYTE bInFolder) const override
    {
        return bIsFolder || bInFolder;
    }
    CTime GetModifiedTime(const FAKERECORD&) const override { return CTime(); }
};

std::vector<std::string> Walk(IArchiveReader& reader, bool bDetails, WALKSTEP expectedEnd = WALKSTEP::End)
{
    std::vector<std::string> seen;
    EXPECT_TRUE(reader.StartWalk(CString(), bDetails));
    ARCHIVEENTRY entry;
    WALKSTEP step;
    while ((step = reader.NextEntry(entry)) == WALKSTEP::Entry)
        seen.push_back(entry.strPath.ToUtf8() + (entry.bInFolder ? " in" : "") +
                       (bDetails ? " " + std::to_string(entry.qwSize) : ""));
    EXPECT_EQ(step, expectedEnd);
    // The walk stays ended.
    EXPECT_EQ(reader.NextEntry(entry), expectedEnd);
    return seen;
}

} // namespace

TEST(ReaderAdapter, EveryEntryOnceWhicheverWayTheWalkEnds)
{
    // As the 7z reader records them: the flags clear for every file.
    CFakeReader::records = {{L"docs", 0, 1, 0, 0}, {L"docs/sub", 1, 0, 0, 0}, {L"docs/sub/a.txt", 0, 0, 7, 3},
                            {L"top.txt", 0, 0, 5, 5}};
    for (bool bZipStyle : {true, false}) {
        CFakeReader::bZipStyle = bZipStyle;
        CFakeAdapter reader;
        ASSERT_TRUE(reader.Open(L"x"));
        EXPECT_EQ(Walk(reader, false),
                  (std::vector<std::string>{"docs/", "docs/sub/ in", "docs/sub/a.txt in", "top.txt"}))
            << bZipStyle;
        EXPECT_EQ(Walk(reader, true),
                  (std::vector<std::string>{"docs/ 0", "docs/sub/ in 0", "docs/sub/a.txt in 7", "top.txt 5"}))
            << bZipStyle;
        // Readers without detailed texts or interruptions of their own.
        EXPECT_TRUE(reader.GetDetailedError().IsEmpty());
        EXPECT_FALSE(reader.IsInterrupted());
        EXPECT_TRUE(reader.Close());
    }
    CFakeReader::records = {{L"only.txt", 0, 0, 1, 1}};
    for (bool bZipStyle : {true, false}) {
        CFakeReader::bZipStyle = bZipStyle;
        CFakeAdapter reader;
        ASSERT_TRUE(reader.Open(L"x"));
        EXPECT_EQ(Walk(reader, false), (std::vector<std::string>{"only.txt"})) << bZipStyle;
    }
    CFakeReader::records.clear();
    CFakeAdapter empty;
    ASSERT_TRUE(empty.Open(L"x"));
    EXPECT_FALSE(empty.StartWalk(CString(), false));
    ARCHIVEENTRY entry;
    EXPECT_EQ(empty.NextEntry(entry), WALKSTEP::End);
}

TEST(ReaderAdapter, DamageEndsTheWalkAsDamageNotAsTheEnd)
{
    CFakeReader::records = {{L"a.txt", 0, 0, 1, 1}, {L"b.txt", 0, 0, 2, 2}, {L"c.txt", 0, 0, 3, 3}};
    for (bool bZipStyle : {true, false}) {
        CFakeReader::bZipStyle = bZipStyle;
        for (std::size_t at : {std::size_t(0), std::size_t(2)}) {
            CFakeReader::nDamagedAt = at;
            CFakeAdapter reader;
            ASSERT_TRUE(reader.Open(L"x"));
            const std::vector<std::string> seen = Walk(reader, false, WALKSTEP::Damaged);
            EXPECT_EQ(seen.size(), at) << bZipStyle;
            EXPECT_EQ(reader.GetDetailedError(), L"(damaged)");
        }
    }
    CFakeReader::nDamagedAt = SIZE_MAX;
    CFakeReader::records.clear();
}
