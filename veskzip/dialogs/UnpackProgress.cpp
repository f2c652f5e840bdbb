/*
 * Gives CProgressDialog the caption and message ids of an extraction; the behaviour is inherited.
 */
#include "veskzip/dialogs/UnpackProgress.h"

#include "veskzipcore/common/Messages.h"

CUnpackProgress::CUnpackProgress(CLOCK clock)
    : CProgressDialog(wxS("Unpack Progress"), WM_UNPACK_PROGRESS, WM_UNPACK_TICK, WM_UNPACK_STOP, std::move(clock))
{
}
