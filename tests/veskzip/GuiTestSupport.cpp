#include "veskzip/GuiTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <wx/app.h>
#include <wx/utils.h>

CScratchHome::CScratchHome()
{
    const std::pair<const char*, CString> variables[] = {
        {"HOME", m_scratch / L"home"}, {"XDG_CONFIG_HOME", Config()}, {"XDG_CACHE_HOME", Cache()}};
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.ToUtf8().c_str(), 1);
    }
    CVeskZipApp::OpenProfile();
}

CScratchHome::~CScratchHome()
{
    CVeskZipApp::CloseProfile();
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void PumpEvents(int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
}

CVeskZipApp& TestApp()
{
    return *GetVeskZipApp();
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        PumpEvents(20);
    }
    return true;
}
