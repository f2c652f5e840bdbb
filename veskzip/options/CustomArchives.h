#pragma once

#include "platform/Collections.h"

#include <vector>

// The user's own extensions opened as ZIP archives. The options keep each as
// "description#extension=value" (value "1" in use, "0" listed only), the form
// the archive browser reads; the Custom Archives page shows "description (*.ext)".
struct CUSTOMARCHIVE
{
    CString strExtension; // without the dot
    CString strDescription;
    bool bInUse = false;
};

// Splits an entry at its last "#" (description before it) and the last "="
// after that (extension before, value after); false when either is missing.
bool ParseCustomArchive(const CString& entry, CUSTOMARCHIVE& archive);
// "description#extension=1" or "=0".
CString FormatCustomArchive(const CUSTOMARCHIVE& archive);
// The list row: "description (*.extension)".
CString FormatCustomArchiveRow(const CUSTOMARCHIVE& archive);

// The longest description the page takes.
constexpr int kMaxCustomDescription = 40;

// Checks what the page's Add button would add: both texts lose their
// surrounding blanks and the extension a leading "."; refused (false, with
// the reason in message) are empty texts, a description longer than 40
// characters, "#", "=" or a line break in either, a description beginning
// with "[" or ";" (the options file could not keep it), and an extension
// already listed (compared in upper case): "The extension of '%s' already exists!".
bool CheckNewCustomArchive(CString& extension, CString& description, const std::vector<CUSTOMARCHIVE>& listed,
                           CString& message);

// Rewrites the entries from the page's rows, followed by the entries the
// page could not show (kept as they were: the archive browser still reads
// an entry without "#"); true when they differ from what was there (as a
// multiset).
bool SaveCustomArchives(const std::vector<CUSTOMARCHIVE>& rows, const CStringArray& kept, CStringArray& entries);
