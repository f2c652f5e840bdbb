#pragma once

#include "platform/CString.h"

// "Confirm Folder Delete" for a folder and all its contents: the objects
// it holds (its sub-folders, and its files too when bCountFiles) and the
// time it was made. True when the user answered Yes.
bool ConfirmFolderDelete(const CString& folder, bool bCountFiles, int nHelpKind);
