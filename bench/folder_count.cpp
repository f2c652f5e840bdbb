// Folder counting of the information texts over many entry paths: must stay
// linear in the number of entries.
#include "veskzipcore/veskzipcore.h"

#include <chrono>
#include <cstdio>

int main()
{
    const int entries = 200000;
    CFolderMap map;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < entries; ++i) {
        CString path;
        path.Format(L"root/dir%d/sub%d/file%d.txt", i % 500, i % 37, i);
        CEngineProtocol::CheckFolderMap(map, path);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("folder count: %d entries, %zu folders, %.1f ms\n", entries, map.size(), ms);
    return 0;
}
