#pragma once

#include "veskzip/browsers/VeskDragData.h"

#include <functional>
#include <wx/dataobj.h>

class CMainFrame;

// The data of a drag that starts in a browser tree: the private format
// (process id, tree kind, path; rendered at once), then, when the drag
// offers one, the file list. The file tree's list is its path; the archive
// tree's is m_strFile, rendered at the first request for it: a request for
// the list means an outside program takes the drop, so the dragged entry is
// extracted then, once per drag.
class CVeskDataSource : public wxDataObject
{
public:
    explicit CVeskDataSource(const DRAGPAYLOAD& payload);

    // Offers the list of paths as it is.
    void OfferList(const std::vector<CString>& paths);
    // Offers m_strFile, made by render at the first request (false: no data).
    void OfferRenderedFile(CMainFrame* frame, const CString& file, std::function<bool()> render);
    bool OffersList() const { return m_bOffersList; }

    // The list's bytes for a request; false (no data) unless the render
    // succeeded.
    bool OnRenderGlobalData(std::string& list) const;

    CString m_strFile;

    wxDataFormat GetPreferredFormat(Direction dir = Get) const override;
    size_t GetFormatCount(Direction dir = Get) const override;
    void GetAllFormats(wxDataFormat* formats, Direction dir = Get) const override;
    size_t GetDataSize(const wxDataFormat& format) const override;
    bool GetDataHere(const wxDataFormat& format, void* buffer) const override;
    bool SetData(const wxDataFormat& format, size_t len, const void* buffer) override;

private:
    std::string m_strPayload;
    bool m_bOffersList = false;
    CMainFrame* m_pFrame = nullptr;
    std::function<bool()> m_fnRender;
    // The bytes of the last request, handed out by GetDataHere. wx asks a
    // request's size more than once: the request is rendered (and counted)
    // only at the first, until its bytes are handed out.
    mutable std::string m_strList;
    mutable bool m_bSized = false;
};
