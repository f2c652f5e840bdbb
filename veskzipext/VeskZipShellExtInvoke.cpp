#include "veskzipext/VeskZipShellExt.h"

// The commands run in the program with windows; the menu's own program never links them.
HRESULT CVeskZipShellExt::InvokeCommand(UINT offset, CWnd* window)
{
    if (offset >= m_arrVerbCodes.size())
        return E_INVALIDARG;
    const int code = m_arrVerbCodes[offset];
    // The menu may have looked at a few of the paths only.
    ClassifySelection();
    bool bDone = false;
    switch (code) {
    case VERB_EXTRACT_HERE_FOLDERS:
        bDone = OnExtractHereUsingFileNamesForFolders(window);
        break;
    case VERB_EXTRACT_TO_NAME:
        bDone = OnExtractToFolderName(window);
        break;
    case VERB_EXTRACT_HERE:
        bDone = OnExtractHere(window);
        break;
    case VERB_EXTRACT_TO:
        bDone = OnExtractTo(window);
        break;
    case VERB_ADD_NAME_AND_EMAIL:
        bDone = OnAddToArchiveFileNameAndEMail(window);
        break;
    case VERB_ADD_AND_EMAIL:
        bDone = OnAddToArchiveAndEMail(window);
        break;
    case VERB_ADD_NAME:
        bDone = OnAddToArchiveFileName(window);
        break;
    case VERB_ADD:
        bDone = OnAddToArchive(window);
        break;
    case VERB_FIND:
        bDone = OnFind(window);
        break;
    default:
        return E_INVALIDARG;
    }
    return bDone ? S_OK : S_FALSE;
}
