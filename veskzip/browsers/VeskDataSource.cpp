/*
 * Serves a drag's data in the private format and, when offered, as a file list. A list request
 * takes two steps: GetDataSize renders the bytes into m_strList and sets m_bSized, then
 * GetDataHere copies them out and clears the flag. Whether a rendered file succeeded is kept in
 * the frame rather than here, next to the count of requests.
 */
#include "veskzip/browsers/VeskDataSource.h"

#include "veskzip/frame/MainFrame.h"

#include <cstring>

CVeskDataSource::CVeskDataSource(const DRAGPAYLOAD& payload) : m_strPayload(EncodeDragPayload(payload)) {}

void CVeskDataSource::OfferList(const std::vector<CString>& paths)
{
    m_bOffersList = true;
    m_pFrame = nullptr;
    // An empty m_fnRender is what makes OnRenderGlobalData answer with the fixed list, so the
    // later of two offers decides.
    m_fnRender = nullptr;
    m_strList = MakeUriList(paths);
}

void CVeskDataSource::OfferRenderedFile(CMainFrame* frame, const CString& file, std::function<bool()> render)
{
    m_bOffersList = true;
    m_pFrame = frame;
    m_strFile = file;
    m_fnRender = std::move(render);
}

bool CVeskDataSource::OnRenderGlobalData(std::string& list) const
{
    if (!m_fnRender) {
        list = m_strList;
        return !list.empty();
    }
    if (!m_pFrame)
        return false;
    // Our own drop targets read the private format; a request for the list
    // comes from another program, where the button is released.
    m_pFrame->m_bDragOutside = TRUE;
    m_pFrame->m_bDroppedOutside = TRUE;
    // Only a request that finds the count at 0 calls m_fnRender; later ones reuse the stored
    // result, a failure included. A new drag therefore renders only if the frame's count is back
    // at 0.
    if (m_pFrame->m_nDragRenderCount++ == 0)
        m_pFrame->m_bDragRenderResult = m_fnRender() ? TRUE : FALSE;
    if (!m_pFrame->m_bDragRenderResult)
        return false;
    list = MakeUriList({m_strFile});
    return !list.empty();
}

wxDataFormat CVeskDataSource::GetPreferredFormat(Direction) const
{
    return GetOwnDragFormat();
}

size_t CVeskDataSource::GetFormatCount(Direction dir) const
{
    // The list is offered for reading only; in the Set direction the private format stands alone.
    return dir == Get && m_bOffersList ? 2 : 1;
}

void CVeskDataSource::GetAllFormats(wxDataFormat* formats, Direction dir) const
{
    formats[0] = GetOwnDragFormat();
    if (GetFormatCount(dir) > 1)
        formats[1] = GetUriListFormat();
}

size_t CVeskDataSource::GetDataSize(const wxDataFormat& format) const
{
    if (format == GetOwnDragFormat())
        return m_strPayload.size();
    if (format != GetUriListFormat() || !m_bOffersList)
        return 0;
    if (m_bSized)
        return m_strList.size();
    // Every request renders (counted); only the first one extracts.
    std::string list;
    // The local string is needed because a fixed list is itself read from m_strList, and a failed
    // render must leave that member as it was.
    if (!OnRenderGlobalData(list))
        return 0;
    m_strList = list;
    m_bSized = true;
    return m_strList.size();
}

bool CVeskDataSource::GetDataHere(const wxDataFormat& format, void* buffer) const
{
    if (format == GetOwnDragFormat()) {
        std::memcpy(buffer, m_strPayload.data(), m_strPayload.size());
        return true;
    }
    // The buffer was sized by GetDataSize, so a list that was not sized first is refused.
    if (format != GetUriListFormat() || !m_bOffersList || !m_bSized)
        return false;
    // The next size query starts a new request, which is rendered and counted again.
    m_bSized = false;
    std::memcpy(buffer, m_strList.data(), m_strList.size());
    return true;
}

bool CVeskDataSource::SetData(const wxDataFormat&, size_t, const void*)
{
    return false;
}
