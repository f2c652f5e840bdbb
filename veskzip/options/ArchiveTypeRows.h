#pragma once

#include "platform/Collections.h"

#include <vector>

// The Additional Archives page's rows: which archive types besides ZIP the
// browsers open.

// The row texts of the registered formats' switches, in page order: the 19
// built-in ones are "MS-Cabinet (*.cab)" to "Check for self-extracting archive (*.exe)".
std::vector<CString> GetAdditionalArchiveRows();
// A row's type: the text between its first "." and first ")", upper-cased ("CAB").
CString GetArchiveRowType(const CString& row);
// The check of every row: its type is in the enabled list.
std::vector<bool> LoadArchiveTypes(const CStringArray& enabledTypes);
// Rebuilds the lists from the checks: "ZIP" and the checked types enabled,
// the others disabled; true when the enabled list changed (as a multiset).
bool SaveArchiveTypes(const std::vector<bool>& checks, CStringArray& enabledTypes, CStringArray& disabledTypes);
// An associated extension is always opened: every checked association row
// (extensions with their dot, ".RAR") checks the unchecked archive row of its type.
void CheckAssociatedArchiveTypes(const CStringArray& extensions, const std::vector<bool>& associationChecks,
                                 std::vector<bool>& typeChecks);
