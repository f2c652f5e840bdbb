#pragma once

#include "veskzipcore/common/ArchiveReader.h"
#include "veskzipcore/zip/CZipUnpacker.h"

#include <vector>

// CZipUnpacker behind IArchiveReader. The ZIP reader already speaks the
// interface's path form ("/" separators, folder entries ending with "/").
class VESKZIPCORE_API CZipArchiveReader : public IArchiveReader
{
public:
    CZipArchiveReader() = default;
    ~CZipArchiveReader() override;

    bool Open(const CString& archivePath) override;
    bool Close() override;

    bool StartWalk(const CString& scope, bool bDetails) override;
    bool NextEntry(ARCHIVEENTRY& entry) override;

    bool IsFolder(const CString& path) override { return m_reader.IsFolder(path); }
    CString GetFileOutputInfo(const CString& path) override { return m_reader.GetFileOutputInfo(path); }
    CString GetFolderOutputInfo(const CString& folder) override { return m_reader.GetFolderOutputInfo(folder); }
    CString GetArchiveOutputInfo() override { return m_reader.GetArchiveOutputInfo(); }

    void PrepareUnpack(const INIUNPACK& ini, HWND progressWindow, CWnd* fileTree) override;
    bool UnpackFile(const CString& path, const CString& target) override;
    bool UnpackFolder(const CString& folder, const CString& target) override;
    bool UnpackArchive(const CString& target) override;
    bool IsInterrupted() const override { return m_reader.IsAborted(); }

    void SetIniYesToAll(const INIYESTOALL& answers) override { m_reader.SetIniYesToAll(answers); }
    void GetIniYesToAll(INIYESTOALL& answers) const override { m_reader.GetIniYesToAll(answers); }

    CString GetDetailedError() const override;

private:
    CZipUnpacker m_reader;
    bool m_bOpen = false;
    // Walk state: ZIP's step tells whether another entry follows the current one.
    bool m_bWalking = false;
    bool m_bDetails = false;
    ZIPFILESHORTINFO m_record;
    ZIPFILEFULLINFO m_fullRecord;
};

// The rows of the ZIP family: ZIP, JAR, XAP, the custom ZIP extensions and
// program files that hold a ZIP archive.
void AppendZipFormats(std::vector<ARCHIVEFORMAT>& formats);
