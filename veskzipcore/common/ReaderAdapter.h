#pragma once

// The thin adapter of a reader class onto IArchiveReader. Every reader class
// offers the engine operations by name (OpenArchive, FindFile,
// FindNextFileW, GetFileShortInfo, IsFolder, the information texts, SetIni,
// the Unpack operations...), so one template maps them all; a format's
// adapter derives from it and adds only what its reader does differently.
// What the template needs of a reader is the concept EngineReader: a reader
// that lacks an operation fails to compile instead of being given a silent
// default, so one that truly has no such notion says so in its own code.

#include "veskzipcore/common/ArchiveReader.h"

#include <concepts>

template <class READER, class SHORTINFO, class FULLINFO>
concept EngineReader = requires(READER& reader, const READER& constReader, const CString& path, SHORTINFO& shortInfo,
                                FULLINFO& fullInfo, const INIUNPACK& ini, INIYESTOALL& answers, HWND window,
                                CWnd* tree) {
    { reader.OpenArchive(path) } -> std::same_as<bool>;
    { reader.CloseArchive() } -> std::same_as<bool>;
    // The walk: FindNextFileW's false ends it after the entry it made current
    // (ZIP: "another follows"); a record that cannot be read ends it at once.
    { reader.FindFile() } -> std::same_as<bool>;
    { reader.FindNextFileW() } -> std::same_as<bool>;
    { reader.GetFileShortInfo(shortInfo) } -> std::same_as<bool>;
    { reader.GetFileFullInfo(fullInfo) } -> std::same_as<bool>;
    { reader.IsFolder(path) } -> std::same_as<bool>;
    { reader.GetFileOutputInfo(path) } -> std::convertible_to<CString>;
    { reader.GetFolderOutputInfo(path) } -> std::convertible_to<CString>;
    { reader.GetArchiveOutputInfo() } -> std::convertible_to<CString>;
    reader.SetHandleDialogProgress(window);
    reader.SetWndFileTree(tree);
    reader.SetIni(ini);
    reader.SetIniYesToAll(answers);
    constReader.GetIniYesToAll(answers);
    { reader.UnpackFile(path, path) } -> std::same_as<bool>;
    { reader.UnpackFolder(path, path) } -> std::same_as<bool>;
    { reader.UnpackArchive(path) } -> std::same_as<bool>;
    // A stop the user confirmed, the last failure's text, and damage found
    // since the open with its text.
    { constReader.IsAborted() } -> std::same_as<bool>;
    { constReader.IsDetailedError() } -> std::same_as<bool>;
    { constReader.GetDetailedErrorMessage() } -> std::convertible_to<CString>;
    { constReader.IsDamaged() } -> std::same_as<bool>;
    { constReader.GetDamageText() } -> std::convertible_to<CString>;
};

template <class READER, class SHORTINFO, class FULLINFO>
class CReaderAdapter : public IArchiveReader
{
    static_assert(EngineReader<READER, SHORTINFO, FULLINFO>,
                  "the reader lacks an operation of the engine interface (see EngineReader)");

public:
    ~CReaderAdapter() override { Close(); }

    bool Open(const CString& archivePath) override
    {
        m_bWalkDamaged = false;
        m_bOpen = m_reader.OpenArchive(archivePath);
        return m_bOpen;
    }
    bool Close() override
    {
        if (!m_bOpen)
            return false;
        m_bOpen = false;
        m_bWalking = false;
        return m_reader.CloseArchive();
    }

    // Readers walk their whole archive: scope is not needed.
    bool StartWalk(const CString&, bool bDetails) override
    {
        m_bDetails = bDetails;
        m_bWalkDamaged = false;
        m_bWalking = m_bOpen && m_reader.FindFile();
        return m_bWalking;
    }
    // The one loop that works with every reader: the step's result ends the
    // walk after the entry it made current (ZIP: "another follows"), and a
    // record that cannot be read ends it at once (tar, streams); the reader's
    // damage state then tells the end from damage.
    WALKSTEP NextEntry(ARCHIVEENTRY& entry) override
    {
        if (!m_bWalking)
            return EndOfWalk();
        m_bWalking = m_reader.FindNextFileW();
        // The caller's entry is reset but keeps its path's buffer.
        CString buffer = std::move(entry.strPath);
        entry = ARCHIVEENTRY();
        buffer.Empty();
        entry.strPath = std::move(buffer);
        if (m_bDetails) {
            if (!m_reader.GetFileFullInfo(m_full)) {
                m_bWalking = false;
                return EndOfWalk();
            }
            entry.strPath = m_full.strPath;
            entry.bIsFolder = IsFolderRecord(m_full.strPath, m_full.bIsFolder, m_full.bInFolder);
            entry.qwSize = m_full.qwSize;
            entry.qwPackedSize = m_full.qwPackedSize;
            entry.timeModified = GetModifiedTime(m_full);
        } else {
            if (!m_reader.GetFileShortInfo(m_short)) {
                m_bWalking = false;
                return EndOfWalk();
            }
            entry.strPath = m_short.strPath;
            entry.bIsFolder = IsFolderRecord(m_short.strPath, m_short.bIsFolder, m_short.bInFolder);
        }
        // One path form: a folder entry ends with "/"; bInFolder tells the level.
        if (entry.bIsFolder && !entry.strPath.IsEmpty() && entry.strPath[entry.strPath.GetLength() - 1] != L'/')
            entry.strPath += L'/';
        const std::wstring& path = entry.strPath.str();
        const std::size_t slash = path.find(L'/');
        entry.bInFolder = slash != std::wstring::npos && slash + 1 < path.size() ? 1 : 0;
        return WALKSTEP::Entry;
    }

    bool IsFolder(const CString& path) override { return m_reader.IsFolder(path); }
    CString GetFileOutputInfo(const CString& path) override { return m_reader.GetFileOutputInfo(path); }
    CString GetFolderOutputInfo(const CString& folder) override
    {
        return WithDamage(m_reader.GetFolderOutputInfo(folder));
    }
    CString GetArchiveOutputInfo() override { return WithDamage(m_reader.GetArchiveOutputInfo()); }

    void PrepareUnpack(const INIUNPACK& ini, HWND progressWindow, CWnd* fileTree) override
    {
        m_reader.SetHandleDialogProgress(progressWindow);
        m_reader.SetWndFileTree(fileTree);
        m_reader.SetIni(ini);
    }
    bool UnpackFile(const CString& path, const CString& target) override
    {
        m_bWalkDamaged = false;
        return m_reader.UnpackFile(path, target);
    }
    bool UnpackFolder(const CString& folder, const CString& target) override
    {
        m_bWalkDamaged = false;
        return m_reader.UnpackFolder(folder, target);
    }
    bool UnpackArchive(const CString& target) override
    {
        m_bWalkDamaged = false;
        return m_reader.UnpackArchive(target);
    }
    bool IsInterrupted() const override { return m_reader.IsAborted(); }

    void SetIniYesToAll(const INIYESTOALL& answers) override { m_reader.SetIniYesToAll(answers); }
    void GetIniYesToAll(INIYESTOALL& answers) const override { m_reader.GetIniYesToAll(answers); }

    // After a walk that ended on damage, the damage text; else the text of
    // the reader's last failure.
    CString GetDetailedError() const override
    {
        if (m_bWalkDamaged)
            return m_reader.GetDamageText();
        return m_reader.IsDetailedError() ? m_reader.GetDetailedErrorMessage() : CString();
    }

protected:
    // Whether a record (its path and two flags) is a folder entry: by default
    // its flag or a trailing "/"; formats that mark nested folders otherwise
    // (7z and RAR: bInFolder without a trailing "/") say so here.
    virtual BYTE IsFolderRecord(const CString& path, BYTE bIsFolder, BYTE) const
    {
        return bIsFolder || (!path.IsEmpty() && path[path.GetLength() - 1] == L'/');
    }
    // The entry's modification time from its full record.
    virtual CTime GetModifiedTime(const FULLINFO& record) const = 0;

    // End, or Damaged when the reader found damage (kept for GetDetailedError).
    WALKSTEP EndOfWalk()
    {
        m_bWalkDamaged = m_reader.IsDamaged();
        return m_bWalkDamaged ? WALKSTEP::Damaged : WALKSTEP::End;
    }
    // An information text with the damage text after it, when there is damage.
    CString WithDamage(const CString& text) const
    {
        if (text.IsEmpty() || !m_reader.IsDamaged())
            return text;
        return text + L" " + m_reader.GetDamageText();
    }

    READER m_reader;
    bool m_bOpen = false;

private:
    bool m_bWalkDamaged = false;
    bool m_bWalking = false;
    bool m_bDetails = false;
    SHORTINFO m_short;
    FULLINFO m_full;
};

// The row of a format matched by its extensions whose reader is ADAPTER.
template <class ADAPTER>
ARCHIVEFORMAT MakeAdapterFormat(int type, const wchar_t* name, std::vector<CString> extensions)
{
    ARCHIVEFORMAT row;
    row.nType = type;
    row.strName = name;
    row.straExtensions = std::move(extensions);
    row.nMatch = MATCH_EXTENSIONS;
    row.fnCreateReader = [] { return std::unique_ptr<IArchiveReader>(std::make_unique<ADAPTER>()); };
    return row;
}
