#pragma once

#include "platform/EngineHost.h"
#include "veskzipcore/common/Messages.h"

#include <memory>

// A scripted host whose copy progress window posts its own Stop at its first
// progress report, so that the copy asks "Interrupt the copy?" (answered
// from boxAnswers).
class CStoppingCopyHost : public CScriptedEngineHost
{
public:
    class CStopping : public CCopyProgressRecorder
    {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_COPY_PROGRESS && lParam == 0 && !posted) {
                posted = true;
                PostMessage(WM_COPY_STOP);
            }
            return CCopyProgressRecorder::WindowProc(message, wParam, lParam);
        }
        bool posted = false;
    };
    std::unique_ptr<CWnd> CreateCopyProgress() override
    {
        asked.push_back(Asked{Asked::CopyProgress, CString(), CString(), {}, {}, {}});
        return std::make_unique<CStopping>();
    }
};
