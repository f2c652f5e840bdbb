// The adapter template over readers whose walks end the two ways the engine
// interface allows, and whose folder records differ from ZIP's.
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
    bool GetFileShortInfo(FAKERECORD& record) const { return Read(record); }
    bool GetFileFullInfo(FAKERECORD& record) const { return Read(record); }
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

private:
    bool Read(FAKERECORD& record) const
    {
        if (m_index < 0 || m_index >= static_cast<int>(records.size()))
            return false;
        record = records[static_cast<std::size_t>(m_index)];
        return true;
    }
    int m_index = -1;
};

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

std::vector<std::string> Walk(IArchiveReader& reader, bool bDetails)
{
    std::vector<std::string> seen;
    EXPECT_TRUE(reader.StartWalk(CString(), bDetails));
    for (ARCHIVEENTRY entry; reader.NextEntry(entry);)
        seen.push_back(entry.strPath.ToUtf8() + (entry.bInFolder ? " in" : "") +
                       (bDetails ? " " + std::to_string(entry.qwSize) : ""));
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
    EXPECT_FALSE(empty.NextEntry(entry));
}
