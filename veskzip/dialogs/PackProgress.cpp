/*
 * Sets up the shared progress dialog with the messages of a pack.
 */
#include "veskzip/dialogs/PackProgress.h"

#include "veskzipcore/common/Messages.h"

CPackProgress::CPackProgress(CLOCK clock)
    : CProgressDialog(wxS("Pack Progress"), WM_PACK_PROGRESS, WM_PACK_TICK, WM_PACK_STOP, std::move(clock))
{
}
