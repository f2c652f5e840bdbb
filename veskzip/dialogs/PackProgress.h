#pragma once

#include "veskzip/dialogs/ProgressDialog.h"

// "Pack Progress": the progress of an add or a pack. Its Stop posts WM_PACK_STOP.
class CPackProgress : public CProgressDialog
{
public:
    explicit CPackProgress(CLOCK clock = CLOCK());
};
