#pragma once

#include "veskzipcore/stream/CStreamUnpacker.h"

// A gzip file (RFC 1952) as a small archive (see CStreamUnpacker). The
// member's name, comment, operating system and time come from the first
// member's header; CRC-32 and size from the trailer, the last 8 bytes of the
// file (for concatenated members those of the last one, as `gzip -l` shows
// them). The name is the stored FNAME after its last "\" or "/"; an empty,
// "." or ".." name, or none, takes the archive-name rule. Names and comments
// are UTF-8 when valid, else CP1252. Concatenated members decompress as one;
// bytes after the last member that do not start another are ignored.
class VESKZIPCORE_API CGZipUnpacker : public CStreamUnpacker
{
public:
    // ID1, ID2 and CM are 1F, 8B and 8.
    static bool CheckHeaderGZFile(const BYTE* header);
    // Header flags (FLG) the reader looks at.
    static constexpr BYTE FEXTRA = 4, FNAME = 8, FCOMMENT = 16;
    // Longest name and comment kept (without the terminating zero); longer
    // ones read as empty.
    static constexpr std::size_t kMaxName = 1023, kMaxComment = 65535;

    CGZipUnpacker();
    ~CGZipUnpacker() override;

    // The current entry's full record; false when the walk has ended or the
    // file does not start with a gzip header (1F 8B 08).
    bool GetFileFullInfo(GZIPFILEFULLINFO& record);

    // The text of an OS byte as RFC 1952 names the values; empty for 14 to 254.
    static CString GetGZFileTypeOfFileSystem(BYTE os);

protected:
    // What one reading of the header gives.
    struct GZIPHEADER
    {
        BYTE fixed[10] = {};
        CString strName; // cut after its last "\" or "/"
        CString strComment;
    };

    std::unique_ptr<CStreamDecoder> OpenDecoder() override;
    bool ReadMemberName(CString& name) override;
    CTime GetMemberTime() override;
    void GetMemberSizes(QWORD& size, QWORD& packedSize) override;
    QWORD GetCopyExpectedSize() override;
    QWORD GetUnpackTotal() override;
    CString GetMemberOutputInfo() override;

    // Reads the header's fields from the open file; false when the fixed part
    // cannot be read, is no gzip header, or FEXTRA cannot be skipped.
    bool ReadHeader(GZIPHEADER& header, bool withComment);
    // pos past XLEN and its bytes; false when XLEN cannot be read.
    bool SkipGZFileExtraFields(QWORD& pos);
    // A zero-terminated field at pos (pos moves past its zero): empty when no
    // zero follows within limit bytes or the file ends first.
    CString ReadZeroTerminated(QWORD& pos, std::size_t limit);
    // FNAME at pos when flags has it, cut after its last "\" or "/"; empty
    // when absent, too long or cut off. pos moves past it.
    CString GetGZFileName(QWORD& pos, BYTE flags);
    // FCOMMENT at pos when flags has it, uncut; empty when absent, too long or
    // cut off.
    CString GetGZFileComment(QWORD& pos, BYTE flags);
    static CTime GetGZFileTime(const BYTE* mtime);
    // The trailer fields; 0 when they cannot be read.
    DWORD GetGZFileCRC32();
    DWORD GetGZFileISize();
    static QWORD GetGZFilePackSize(const CString& path) { return GetBZ2FileSize(path); }
    // ISIZE, or the compressed size when ISIZE is 0 or the file is 4 GiB or larger.
    QWORD GetProgressTotal();

    bool FillMemberFullInfo(GZIPFILEFULLINFO& record);

private:
    DWORD ReadTrailerField(int fromEnd);
};
