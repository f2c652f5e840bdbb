#pragma once

#include "veskzipcore/common/ReaderAdapter.h"
#include "veskzipcore/tar/CTarUnpacker.h"

#include <vector>

// CTarUnpacker behind IArchiveReader. The tar reader already speaks the
// interface's path form; paths keep a leading "./" as they were stored, so
// such an archive shows a top-level folder ".". The reader opens any file,
// so Open also checks that the first record is a tar header (or the zero
// record of an empty archive).
class VESKZIPCORE_API CTarArchiveReader : public CReaderAdapter<CTarUnpacker, TARFILESHORTINFO, TARFILEFULLINFO>
{
public:
    static constexpr const wchar_t* kErrorNotTar = L"(The file holds no tar archive: its first header is damaged.)";

    bool Open(const CString& archivePath) override;
    CString GetDetailedError() const override;

protected:
    CTime GetModifiedTime(const TARFILEFULLINFO& record) const override { return record.timeModified; }

private:
    CString m_strOpenError;
};

// Whether the file begins with a tar header whose checksum is right, or with
// the zero record of an empty archive.
VESKZIPCORE_API bool IsTarArchiveFile(const CString& path);

// The tar row.
void AppendTarFormats(std::vector<ARCHIVEFORMAT>& formats);
