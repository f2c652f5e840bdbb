#pragma once

#include "platform/CString.h"
#include "veskzipcore/common/ArchiveReader.h"

#include <string>
#include <vector>

// What the desktop's entries and MIME types need, shared by the program's
// associations and the file-manager helper's service menus.

// Our MIME types for the extensions the shared MIME database lacks, as the
// formats' switches give them.
std::vector<ARCHIVEOPTION> OwnMimeTypes();

// The MIME type of files with the extension (with its dot, any case); empty
// when the MIME database knows none.
CString GetExtensionMimeType(const CString& extension);

// An Exec argument in double quotes, as the desktop entry format wants it:
// '"', '`', '$' and '\' escaped, '%' doubled.
std::string QuoteExecArgument(const std::string& argument);
