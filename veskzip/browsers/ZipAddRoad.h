#pragma once

#include "platform/CString.h"
#include "platform/Window.h"

#include <functional>

class CMainFrame;
class CPackProgress;
class CVeskDragDropTree;
class CZipPacker;
struct INIPACK;

// What both browsers do to pack one item into a ZIP archive: the settings
// (the name and compression dialog, or the option rules without it), a new
// archive with its replace question, and the add with its progress dialog,
// tick timer, busy flag and tree reports. Lives for one item.
class CZipAddRoad
{
public:
    // What the tree that runs the add keeps while it runs: its busy flag and
    // stop window (the progress dialog), and its tick timer; and how they end.
    struct RUNNING
    {
        std::function<void(HWND progress)> fnBegin;
        std::function<void()> fnEnd;
    };

    // tree: the tree that runs the add; reportTree: the tree the packer tells
    // of each added item (may be null).
    CZipAddRoad(CMainFrame& frame, CVeskDragDropTree& tree, CVeskDragDropTree* reportTree);

    // Shows the dialog when the options ask for it (bCreation: for a new
    // archive, also while Ask before creation is on), with the name and
    // whether it may be edited; else applies the option rules. False when
    // the dialog was cancelled: the report tree's drop highlight is removed
    // and its target item selected.
    bool ChooseSettings(bool bCreation, const CString& name, bool bNameEditable);
    bool WasDialogShown() const { return m_bDialogShown; }

    // The path of the new archive for the item source in folder: named after
    // the item, or after the name typed in the dialog; its extension is cut,
    // a leading "." kept. Empty, with "Cannot create the archive %s." shown,
    // when the typed name is empty or holds "/".
    CString GetNewArchivePath(const CString& folder, const CString& source);

    // Creates the new archive: never the item itself (same device and inode),
    // and an existing file only after "Confirm Replace". False when refused
    // or declined (nothing touched) or when it cannot be created (shown). The
    // creation flags are cleared on every path.
    bool CreateArchive(CZipPacker& packer, const CString& archivePath, const CString& source);

    // Opens an existing archive for an add; false when it cannot be opened
    // ("Cannot open the archive." shown with the packer's reason).
    static bool OpenArchive(CZipPacker& packer, const CString& archivePath);

    // The INIPACK of an add from the options and the working values.
    INIPACK MakeIni(bool bFastAppend) const;

    // The add into the open archive: source (bFolder: a folder) into the
    // archive's root (archiveFolder empty) or below archiveFolder; then the
    // close, unless bKeepOpen (the archive is closed, and the tree told, by
    // whoever holds it for more items). A failure that the user did not ask
    // for is shown with the packer's reason. bTreeSet: the report tree was
    // set before the creation.
    bool Add(CZipPacker& packer, const INIPACK& ini, const CString& source, bool bFolder, const CString& archiveFolder,
             bool bTreeSet, const RUNNING& running, bool bKeepOpen = false);

    // Closes an archive held open for several adds; a failure is shown.
    static bool CloseHeldArchive(CZipPacker& packer);

    // Called with the progress dialog when an add starts; tests use it.
    static std::function<void(CPackProgress*)>& PackStartHook();


private:
    // "Cannot write the archive %s." with the packer's reason.
    static void ShowCloseError(const CZipPacker& packer);

    CMainFrame& m_frame;
    CVeskDragDropTree& m_tree;
    CVeskDragDropTree* m_pReportTree;
    bool m_bDialogShown = false;
    CString m_strCreatedArchive; // the archive CreateArchive made, for the file browser
};
