#pragma once

#include "veskzipcore/stream/CStreamUnpacker.h"

// A bzip2 file as a small archive (see CStreamUnpacker): the member is named
// after the compressed file without its last extension; bzip2 keeps no
// uncompressed size, so the member's record shows the compressed size as
// both sizes (the ratio is always 100) with method 12.
class VESKZIPCORE_API CBZip2Unpacker : public CStreamUnpacker
{
public:
    CBZip2Unpacker();
    ~CBZip2Unpacker() override;

    // The current entry's full record; false when the walk has ended.
    bool GetFileFullInfo(BZIP2FILEFULLINFO& record);

protected:
    std::unique_ptr<CStreamDecoder> OpenDecoder() override;
    bool ReadMemberName(CString& name) override;
    CTime GetMemberTime() override;
    void GetMemberSizes(QWORD& size, QWORD& packedSize) override;
    QWORD GetCopyExpectedSize() override;
    QWORD GetUnpackTotal() override;
    CString GetMemberOutputInfo() override;

    bool FillMemberFullInfo(BZIP2FILEFULLINFO& record);
};
