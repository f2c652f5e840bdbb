#pragma once

#include "veskzipcore/common/ReaderAdapter.h"
#include "veskzipcore/stream/CBZip2Unpacker.h"
#include "veskzipcore/stream/CGZipUnpacker.h"
#include "veskzipcore/stream/CXzUnpacker.h"

#include <vector>

// A gzip, bzip2 or xz reader behind IArchiveReader. The member is the first
// path component: without a tar inside it is the file "x.txt" and the only
// entry; with a tar inside it shows as the folder "x.tar/" with the inner
// tar's entries below it ("x.tar/docs/a.txt").
//
// Reaching the inner entries costs the tar copy, so a walk of the whole
// archive (empty scope) ends at the member and marks it bHasContent; a walk
// with a scope goes on into the copy, and a copy that fails or is
// interrupted abandons it (IsWalkAbandoned). A top-level inner entry named
// like the member is passed over: the member's name stands for the member.
//
// The member's own path ("x.tar", with or without a tar inside) names the
// member for the texts and extractions: IsFolder is false for it, its text
// is the member's (sizes, ratio, method) and extracting it writes the
// decompressed member.
template <class READER, class FULLINFO>
class CStreamArchiveReader : public CReaderAdapter<READER, GZIPFILESHORTINFO, FULLINFO>
{
    using BASE = CReaderAdapter<READER, GZIPFILESHORTINFO, FULLINFO>;

public:
    bool Open(const CString& archivePath) override
    {
        // A file that cannot be opened keeps the reader's own text.
        m_strOpenError.Empty();
        if (!BASE::Open(archivePath))
            return false;
        if (HasSignature(archivePath))
            return true;
        this->Close();
        m_strOpenError = GetNotFormatText();
        return false;
    }

    bool StartWalk(const CString& scope, bool bDetails) override
    {
        m_bWholeArchive = scope.IsEmpty();
        m_bAtMember = true;
        m_bEnded = false;
        m_bAbandoned = false;
        m_endStep = WALKSTEP::End;
        return BASE::StartWalk(scope, bDetails);
    }

    WALKSTEP NextEntry(ARCHIVEENTRY& entry) override
    {
        while (!m_bEnded) {
            const WALKSTEP step = BASE::NextEntry(entry);
            if (step != WALKSTEP::Entry) {
                m_bEnded = true;
                m_endStep = step;
                m_bAbandoned = this->m_reader.m_bTarCopyFailed;
                return step;
            }
            if (m_bAtMember) {
                m_bAtMember = false;
                m_strMember = entry.strPath;
                if (this->m_reader.IsTarInside()) {
                    // The member stays a file that can be expanded at the
                    // archive's level; below it, it is the folder of the
                    // tar's entries.
                    if (m_bWholeArchive) {
                        entry.bHasContent = 1;
                        m_bEnded = true;
                        m_endStep = WALKSTEP::End;
                    } else {
                        entry.strPath += L'/';
                        entry.bIsFolder = 1;
                    }
                }
                return WALKSTEP::Entry;
            }
            if (entry.strPath.CompareNoCase(m_strMember) == 0)
                continue;
            entry.strPath = m_strMember + L"/" + entry.strPath;
            entry.bInFolder = 1;
            return WALKSTEP::Entry;
        }
        return m_endStep;
    }

    bool IsWalkAbandoned() const override { return m_bAbandoned; }
    void SetShellMode() override { this->m_reader.SetShellMode(); }

    bool IsFolder(const CString& path) override { return path.Find(L'/') >= 0 && this->m_reader.IsFolder(path); }
    CString GetFileOutputInfo(const CString& path) override
    {
        return this->m_reader.GetFileOutputInfo(this->m_reader.ApplyPathRule(path));
    }
    CString GetFolderOutputInfo(const CString& folder) override
    {
        return this->WithDamage(this->m_reader.GetFolderOutputInfo(this->m_reader.ApplyPathRule(folder)));
    }

    // A copy of the inner tar that the user interrupted ends an extraction
    // the same way as a stop in the unpack window.
    bool IsInterrupted() const override
    {
        return BASE::IsInterrupted() || (this->m_reader.m_bTarCopyFailed && this->m_reader.IsDetailedError() &&
                                         this->m_reader.GetDetailedErrorMessage() ==
                                             CString(CStreamUnpacker::kErrorCopyInterrupted));
    }

    CString GetDetailedError() const override
    {
        return m_strOpenError.IsEmpty() ? BASE::GetDetailedError() : m_strOpenError;
    }

protected:
    // Whether the file begins as the format's files do; the reader's own
    // open does not look for every format.
    virtual bool HasSignature(const CString& archivePath) const = 0;
    // The detailed text when it does not.
    virtual CString GetNotFormatText() const = 0;

    CTime GetModifiedTime(const FULLINFO& record) const override { return record.timeModified; }

private:
    CString m_strOpenError;
    CString m_strMember;
    bool m_bWholeArchive = true;
    bool m_bAtMember = true;
    bool m_bEnded = false;
    bool m_bAbandoned = false;
    WALKSTEP m_endStep = WALKSTEP::End;
};

class VESKZIPCORE_API CGZipArchiveReader : public CStreamArchiveReader<CGZipUnpacker, GZIPFILEFULLINFO>
{
public:
    static constexpr const wchar_t* kErrorNotGZip = L"(The file is not a gzip file.)";

protected:
    bool HasSignature(const CString& archivePath) const override;
    CString GetNotFormatText() const override { return kErrorNotGZip; }
};

class VESKZIPCORE_API CBZip2ArchiveReader : public CStreamArchiveReader<CBZip2Unpacker, BZIP2FILEFULLINFO>
{
public:
    static constexpr const wchar_t* kErrorNotBZip2 = L"(The file is not a bzip2 file.)";

protected:
    bool HasSignature(const CString& archivePath) const override;
    CString GetNotFormatText() const override { return kErrorNotBZip2; }
};

// The xz reader checks the header and footer magic at its own open.
class VESKZIPCORE_API CXzArchiveReader : public CStreamArchiveReader<CXzUnpacker, XZFILEFULLINFO>
{
protected:
    bool HasSignature(const CString&) const override { return true; }
    CString GetNotFormatText() const override { return CString(); }
};

// The gzip, bzip2 and xz rows.
void AppendStreamFormats(std::vector<ARCHIVEFORMAT>& formats);
