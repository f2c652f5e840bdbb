#pragma once

#include "veskzip/dialogs/ProgressDialog.h"

// "Splitting..." (or "Merging..."): the progress of a split or a merge. A
// progress message carries the percentage and, when it changes, the status
// line; the elapsed time follows each progress message. Stop posts
// WM_SPLIT_STOP to the dialog, where the run's pump finds it.
class CSplitProgress : public CProgressDialog
{
public:
    explicit CSplitProgress(CLOCK clock = CLOCK());

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSplitProgress(WPARAM percent, LPARAM text);

private:
    CLOCK m_clock;
};
