#include "veskzipadd/common/CAddReaderBase.h"

#include "platform/FileSystem.h"
#include "veskzipcore/common/Messages.h"

#include <cstring>
#include <string_view>

CAddReaderBase::CAddReaderBase() : CEngineProtocol(kUnpackKind)
{
    m_iniUnpack.bAskBeforeOverwriting = 1;
}

CAddReaderBase::~CAddReaderBase() = default;

std::uint32_t CAddReaderBase::CheckFolderMap(CFolderMap& map, const CString& path)
{
    // Deepest first: a folder already there came with its parents, so the
    // walk up stops at it (the map is only filled here).
    std::uint32_t added = 0;
    std::wstring_view folder(path.str());
    while (!folder.empty()) {
        if (!map.insert(CString(folder)).second)
            break;
        ++added;
        const std::size_t slash = folder.rfind(L'/');
        if (slash == std::wstring_view::npos)
            break;
        folder = folder.substr(0, slash);
    }
    return added;
}

void CAddReaderBase::UpdateProgress(std::uint64_t done, std::uint64_t total, const CString& text)
{
    if (!m_hWndProgress)
        return;
    ::SendMessage(m_hWndProgress, WM_UNPACK_PROGRESS, CalcPercent(done, total),
                  text.IsEmpty() ? 0 : reinterpret_cast<LPARAM>(text.GetString()));
}

bool CAddReaderBase::FileExists(const CString& path)
{
    return !path.IsEmpty() && PathExists(path);
}

void WipeString(std::wstring& text)
{
    // capacity() leaves out the terminator's slot.
    explicit_bzero(text.data(), (text.capacity() + 1) * sizeof(wchar_t));
    text.clear();
}
