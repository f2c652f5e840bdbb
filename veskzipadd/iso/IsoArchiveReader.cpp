#include "veskzipadd/iso/IsoArchiveReader.h"

bool CIsoArchiveReader::Open(const CString& archivePath)
{
    if (CReaderAdapter::Open(archivePath))
        return true;
    // The reader's text stays for GetDetailedError; the image is let go.
    m_reader.CloseArchive();
    return false;
}

bool CIsoArchiveReader::StartWalk(const CString& scope, bool bDetails)
{
    return m_bOpen && CReaderAdapter::StartWalk(scope, bDetails);
}
