#pragma once

#include "veskzip/dialogs/ProgressDialog.h"

// "Unpack Progress": the progress of an extraction. Its Stop posts WM_UNPACK_STOP.
class CUnpackProgress : public CProgressDialog
{
public:
    explicit CUnpackProgress(CLOCK clock = CLOCK());
};
