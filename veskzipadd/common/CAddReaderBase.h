#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipadd/VeskZipAddExport.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Records.h"

#include <cstdint>
#include <string>

// What every reader of this library shares: the extraction switches and the
// yes-to-all answers, the progress and stop protocol of an unpack (progress
// in WM_UNPACK_PROGRESS, the pump stops only on WM_UNPACK_STOP and asks
// "Interrupt the unpack?"), and the folder map of the information texts.
class VESKZIPADD_API CAddReaderBase : public CEngineProtocol
{
public:
    CAddReaderBase();
    ~CAddReaderBase() override;

    void SetIni(const INIUNPACK& ini) { m_iniUnpack = ini; }
    void SetIniYesToAll(const INIYESTOALL& answers) { m_iniYesToAll = answers; }
    void GetIniYesToAll(INIYESTOALL& answers) const { answers = m_iniYesToAll; }

    // Enters a folder path and each of its parents (a/b/c, a/b, a) into the
    // map; returns how many were new. The folder count of an information
    // text is the size of the map: distinct paths.
    static std::uint32_t CheckFolderMap(CFolderMap& map, const CString& path);

protected:
    // WM_UNPACK_PROGRESS to the progress window, when one is set: wParam the
    // integer part of done / total x 100 (0 when total is 0), lParam the text
    // or 0 when it is empty.
    void UpdateProgress(std::uint64_t done, std::uint64_t total, const CString& text);
    // The path names an existing file or folder.
    static bool FileExists(const CString& path);

    INIUNPACK m_iniUnpack;
    INIYESTOALL m_iniYesToAll;
};

// Overwrite the characters a password held (the whole buffer) and empty it.
VESKZIPADD_API void WipeString(std::wstring& text);
inline void WipeString(CString& text)
{
    WipeString(text.str());
}
