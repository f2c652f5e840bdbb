#pragma once

#include "platform/Collections.h"
#include "veskzip/options/DesktopEntry.h"

#include <vector>

// The program's association with archive extensions, kept by the desktop:
// the program's entry $XDG_DATA_HOME/applications/veskzip.desktop (Exec: the
// running program's own path, quoted, and %f) and, per MIME type, the default
// application in $XDG_CONFIG_HOME/mimeapps.list. An extension is associated
// when GIO names veskzip.desktop the default application of the extension's
// MIME type. The extensions the shared MIME database does not know (.xap,
// .001, .gzip and .bzip2 built in) get the MIME types their formats' switches
// name, from our package in $XDG_DATA_HOME/mime/packages. Extensions sharing
// a MIME type (.bz and .bz2, .tbz and .tbz2) are associated together.

constexpr const wchar_t* kDesktopFileId = L"veskzip.desktop";

// Whether the extension is associated with the program; current receives the
// name of the default application of its type (empty when there is none).
bool GetExtensionAssociation(const CString& extension, CString& current);

// Makes (bOn) or removes the association of one extension. On: the program's
// entry and MIME package are written and the program becomes the type's
// default, the former default kept behind it. Off: the program's own entry
// leaves the type's defaults (the former one comes back); another
// application's default is left alone. False with error when a file
// cannot be written or the type is unknown.
bool RegisterExtension(const CString& extension, bool bOn, CString& error);

// The same for .zip.
bool IsZipAssociated();
bool AssociateZipFiles(bool bOn, CString& error);

// Applies every row of the Additional Associations page (extensions with
// their dot, their checks); rows of one MIME type are associated when any
// of them is checked. An unknown type does not stop the other rows: the
// texts are collected in errors. Returns whether the checked extensions
// differ from checkedAtStart (extensions without the dot).
bool ApplyAssociations(const CStringArray& extensions, const std::vector<bool>& checks,
                       const CStringArray& checkedAtStart, CString& errors);
