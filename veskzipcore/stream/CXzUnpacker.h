#pragma once

#include "veskzipcore/stream/CStreamUnpacker.h"

// An .xz file as a small archive (see CStreamUnpacker): the member is named
// after the compressed file without its last extension. The file opens only
// with the header magic FD 37 7A 58 5A 00 at its start and not ending in
// stream padding after the last stream's footer. A file whose end is no
// footer is a stream cut short: it opens, what decodes before the cut lists
// and the walk or extraction that reaches the cut ends damaged; its sizes
// are 0. The member's sizes come from the Indexes of all streams, as
// `xz --robot -lvv` totals them; its method text describes the first block's
// filter chain and the first stream's check ("LZMA2:23 CRC64"). Concatenated
// streams decompress as one.
class VESKZIPCORE_API CXzUnpacker : public CStreamUnpacker
{
public:
    static constexpr const wchar_t* kErrorNotXz = L"(The file is not an xz file.)";

    CXzUnpacker();
    ~CXzUnpacker() override;

    // The current entry's full record; false when the walk has ended.
    bool GetFileFullInfo(XZFILEFULLINFO& record);

protected:
    std::unique_ptr<CStreamDecoder> OpenDecoder() override;
    bool CheckOpenedFile() override;
    bool ReadMemberName(CString& name) override;
    CTime GetMemberTime() override;
    void GetMemberSizes(QWORD& size, QWORD& packedSize) override;
    QWORD GetCopyExpectedSize() override;
    QWORD GetUnpackTotal() override;
    CString GetMemberOutputInfo() override;

    static CString GetXZFileName(const CString& path) { return GetBZ2FileName(path); }
    static CTime GetXZFileTime(const CString& path) { return GetBZ2FileTime(path); }
    // Decompresses from the file's start with a decoder of its own: the first
    // count bytes (fewer when the data ends first), or -1 on an error.
    int xzread(BYTE* buffer, int count);
    // File and uncompressed sizes from the streams' Indexes; 0 when they
    // cannot be read.
    QWORD GetXZFileSize();
    QWORD GetXZUnpackSize();
    // "filter[:props] ... check"; the filter part ends where the first block
    // header's description runs out.
    CString GetMethod();

    bool FillMemberFullInfo(XZFILEFULLINFO& record);

private:
    bool ReadSizes(QWORD& fileSize, QWORD& unpackSize);
    // True when the file ends in stream padding after a complete stream's
    // footer: such a file does not open.
    bool EndsInStreamPadding(QWORD length);
};
