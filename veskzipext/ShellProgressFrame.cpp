/*
 * Drives the progress dialog of one pack or unpack run: the constructor creates the dialog for the
 * requested kind and a timer feeds it tick messages until the destructor ends both.
 */
#include "veskzipext/ShellProgressFrame.h"

#include "veskzip/dialogs/PackProgress.h"
#include "veskzip/dialogs/UnpackProgress.h"
#include "veskzipcore/common/Messages.h"

CShellProgressFrame::CShellProgressFrame(KIND kind)
    : m_nTickMessage(kind == KIND::Unpack ? WM_UNPACK_TICK : WM_PACK_TICK)
{
    if (kind == KIND::Unpack)
        m_pDialog = new CUnpackProgress();
    else
        m_pDialog = new CPackProgress();
    m_pDialog->m_bEscapeStops = false;
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { SendTick(); });
    SendTick();
    m_timer.Start(1000);
}

CShellProgressFrame::~CShellProgressFrame()
{
    // The timer stops first, so that no tick is sent to a dialog already being destroyed.
    m_timer.Stop();
    m_pDialog->Destroy();
}

HWND CShellProgressFrame::GetWindow() const
{
    return m_pDialog->GetSafeHwnd();
}

void CShellProgressFrame::SendTick()
{
    ::SendMessage(m_pDialog->GetSafeHwnd(), m_nTickMessage, 0, 0);
}
