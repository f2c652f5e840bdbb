// The formats libveskzipcore reads, for the callers' format tables.
#include "veskzipcore/common/ArchiveReader.h"
#include "veskzipcore/stream/StreamArchiveReader.h"
#include "veskzipcore/tar/TarArchiveReader.h"
#include "veskzipcore/zip/ZipArchiveReader.h"

void AppendCoreFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    AppendZipFormats(formats);
    AppendTarFormats(formats);
    AppendStreamFormats(formats);
}
