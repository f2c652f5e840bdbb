#pragma once

#include "veskzipcore/common/ReaderAdapter.h"
#include "veskzipcore/zip/CZipUnpacker.h"

#include <vector>

// CZipUnpacker behind IArchiveReader. The ZIP reader already speaks the
// interface's path form ("/" separators, folder entries ending with "/").
class VESKZIPCORE_API CZipArchiveReader : public CReaderAdapter<CZipUnpacker, ZIPFILESHORTINFO, ZIPFILEFULLINFO>
{
protected:
    CTime GetModifiedTime(const ZIPFILEFULLINFO& record) const override;
};

// The rows of the ZIP family: ZIP, JAR, XAP, the custom ZIP extensions and
// program files that hold a ZIP archive.
void AppendZipFormats(std::vector<ARCHIVEFORMAT>& formats);
