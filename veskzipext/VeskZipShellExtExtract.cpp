/*
 * Extracts the selected archives to a destination that depends on the command. The four command
 * methods differ only in how they choose that destination; they share one loop, ExtractSelection,
 * which opens, unpacks and closes one archive after another. The open reader lives in m_pReader
 * between those steps, and the reason of the last failure waits in m_strLastError until ShowError
 * displays it. The loop reads m_arrSelectedFiles and some commands read m_strExtractDestination,
 * so both must be filled before a command runs.
 */
#include "veskzipext/VeskZipShellExt.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzipext/ExtractTo.h"
#include "veskzipext/ShellProgressFrame.h"

#include <cerrno>
#include <cstring>

// The format must hold exactly one %s, which takes the path. The window argument is not used,
// because the message goes through the engine host.
void CVeskZipShellExt::ShowError(CWnd*, const CString& format, const CString& path) const
{
    CString text;
    text.Format(format, path.GetString());
    if (!m_strLastError.IsEmpty())
        text += L"\n\n" + m_strLastError;
    GetEngineHost().MessageBox(text, L"Vesk-ZIP Archiver", MB_OK | MB_ICONERROR);
}

bool CVeskZipShellExt::MakeFolder(CWnd* window, const CString& folder)
{
    // A folder that is already there counts as success, so callers may ask for the same one
    // repeatedly.
    if (IsFolderPath(folder) || CVeskBookmarksTree::CreateFolderPath(folder))
        return true;
    // errno is read before anything else runs, since a later library call may overwrite it.
    m_strLastError = Utf8ToWide(std::strerror(errno));
    ShowError(window, L"Cannot create the folder:\n\n%s", folder);
    return false;
}

// After a failure m_pReader is null and m_strLastError holds the reason, ready for ShowError.
bool CVeskZipShellExt::OpenUnpacker(const CString& archivePath, int type)
{
    m_pReader.reset();
    m_strLastError.Empty();
    const ARCHIVEFORMAT* row = m_formats.GetFormat(type);
    std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(row);
    if (!reader) {
        // A type without a row in the format table gives a null row, and the text then reads
        // "opens such archives".
        m_strLastError = L"(No reader of this build opens " + (row ? row->strName : CString(L"such")) + L" archives.)";
        return false;
    }
    if (!reader->Open(archivePath)) {
        // The text is fetched now because the local reader is destroyed on return.
        m_strLastError = reader->GetDetailedError();
        return false;
    }
    m_pReader = std::move(reader);
    return true;
}

bool CVeskZipShellExt::UnpackArchiveTo(const CString& destination, int, HWND progressWindow)
{
    return UnpackWith(progressWindow,
                      [&destination](IArchiveReader& reader) { return reader.UnpackArchive(destination); });
}

// Needs a reader opened by OpenUnpacker; without one it returns false with an empty error text.
bool CVeskZipShellExt::UnpackWith(HWND progressWindow, const std::function<bool(IArchiveReader&)>& unpack)
{
    m_strLastError.Empty();
    if (!m_pReader)
        return false;
    INIUNPACK ini;
    ini.bFilesWithoutPaths = m_bUnpackFilesWithoutPaths;
    ini.bFoldersWithoutPaths = m_bUnpackFoldersWithoutPaths;
    ini.bArchivesWithoutPaths = m_bUnpackArchivesWithoutPaths;
    ini.bAskBeforeOverwriting = m_bAskBeforeOverwriting;
    m_pReader->PrepareUnpack(ini, progressWindow, nullptr);
    // Each archive gets a new reader, so a "yes to all" answer would be lost between archives if
    // it were not handed in here and read back after the run, even a failed one.
    if (m_bCarryYesToAll)
        m_pReader->SetIniYesToAll(m_iniYesToAll);
    m_pReader->SetShellMode();
    const bool bDone = unpack(*m_pReader);
    if (m_bCarryYesToAll)
        m_pReader->GetIniYesToAll(m_iniYesToAll);
    if (!bDone)
        m_strLastError = m_pReader->GetDetailedError();
    return bDone;
}

bool CVeskZipShellExt::CloseUnpacker(int)
{
    if (!m_pReader)
        return false;
    const bool bClosed = m_pReader->Close();
    m_pReader.reset();
    return bClosed;
}

// One failure does not stop the loop, but it makes the result false: of three archives with one
// unreadable, two are extracted and false is returned. An empty selection also gives false.
bool CVeskZipShellExt::ExtractSelection(CWnd* window, DESTINATION rule, const CString& oneFolder)
{
    m_iniYesToAll = INIYESTOALL();
    m_bCarryYesToAll = 1;
    bool bAnyDone = false;
    bool bAnyFailed = false;
    {
        CShellProgressFrame frame(CShellProgressFrame::KIND::Unpack);
        for (const CString& archive : m_arrSelectedFiles) {
            CString destination = oneFolder;
            if (rule == DESTINATION::Here) {
                // Takes the parent of the proposed folder: "/home/u/a" gives "/home/u". For "/a"
                // the slash is at 0 and Left(0) would be empty, hence the root by name.
                const int slash = m_strExtractDestination.ReverseFind(L'/');
                destination = slash == 0 ? CString(L"/") : m_strExtractDestination.Left(slash);
            } else if (rule == DESTINATION::OwnFolder) {
                // For "/in/b.tar.gz" this gives "/in/b.tar", or "/out/b.tar" when dragged to
                // "/out".
                destination = m_bRightDrag
                                  ? JoinPath(m_strTargetFolder, GetFileNamePart(PathWithoutExtension(archive)))
                                  : PathWithoutExtension(archive);
                if (!MakeFolder(window, destination)) {
                    bAnyFailed = true;
                    continue;
                }
            }
            const int type = GetArchiveType(archive);
            if (!OpenUnpacker(archive, type)) {
                ShowError(window, L"Cannot open the archive %s.", archive);
                bAnyFailed = true;
                continue;
            }
            if (UnpackArchiveTo(destination, type, frame.GetWindow())) {
                bAnyDone = true;
            } else {
                // A stop the user confirmed is reported like a failure: the archive is not whole.
                ShowError(window, L"Cannot unpack the archive %s.", archive);
                bAnyFailed = true;
            }
            CloseUnpacker(type);
        }
    }
    m_bCarryYesToAll = 0;
    return bAnyDone && !bAnyFailed;
}

bool CVeskZipShellExt::OnExtractHere(CWnd* window)
{
    return ExtractSelection(window, DESTINATION::Here, CString());
}

bool CVeskZipShellExt::OnExtractHereUsingFileNamesForFolders(CWnd* window)
{
    return ExtractSelection(window, DESTINATION::OwnFolder, CString());
}

bool CVeskZipShellExt::OnExtractToFolderName(CWnd* window)
{
    // Made once here, because the shared loop creates folders only for the OwnFolder rule.
    if (!MakeFolder(window, m_strExtractDestination))
        return false;
    return ExtractSelection(window, DESTINATION::OneFolder, m_strExtractDestination);
}

bool CVeskZipShellExt::OnExtractTo(CWnd* window)
{
    CString folder;
    {
        CExtractTo dialog;
        dialog.m_strFolder = m_strExtractDestination;
        dialog.m_bFolderEditable = true;
        const bool bChosen = dialog.DoModal() == wxID_OK;
        // Copied out before the dialog is destroyed at the end of this block.
        folder = dialog.m_strFolder;
        if (!bChosen)
            return false;
    }
    // A relative name would depend on the helper's working folder.
    if (folder.IsEmpty() || folder[0] != L'/') {
        m_strLastError = L"(The folder must be given as an absolute path.)";
        ShowError(window, L"Cannot create the folder:\n\n%s", folder);
        return false;
    }
    if (!MakeFolder(window, folder))
        return false;
    return ExtractSelection(window, DESTINATION::OneFolder, folder);
}
