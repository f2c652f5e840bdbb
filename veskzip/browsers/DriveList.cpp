/*
 * Turns the text of a mount table into the list of drive roots. GetDriveRoots takes that text from
 * the function in DriveMountInfoSource when one is set, else from /proc/self/mountinfo, and hands
 * it to ParseDriveRoots. The parser empties the list, puts "/" first and then adds one entry for
 * each distinct mount path that lies below a volume folder.
 */
#include "veskzip/browsers/DriveList.h"

#include "platform/FileSystem.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Mount paths in the mount table escape blanks, tabs, line feeds and
// backslashes as three octal digits.
std::string Unescape(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        auto octal = [](char c) { return c >= '0' && c <= '7'; };
        // The value is built from three digits of three bits: "\040" gives (0 << 6) | (4 << 3) | 0
        // = 32, a blank. A backslash without three octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

bool IsVolumeMountPath(const std::string& path)
{
    for (const char* base : {"/media/", "/run/media/", "/mnt/"}) {
        // The size check refuses the bare folder: "/mnt/" is no volume, "/mnt/x" is one.
        if (path.starts_with(base) && path.size() > std::string_view(base).size())
            return true;
    }
    return false;
}

} // namespace

CString GetDriveDisplayName(const CString& root)
{
    if (root == L"/")
        return L"File System";
    return GetFileNamePart(root);
}

void ParseDriveRoots(std::string_view mountInfo, std::vector<DRIVEROOT>& roots)
{
    roots.clear();
    DRIVEROOT system;
    system.strRoot = L"/";
    system.strName = GetDriveDisplayName(system.strRoot);
    roots.push_back(system);

    std::size_t start = 0;
    while (start < mountInfo.size()) {
        std::size_t end = mountInfo.find('\n', start);
        if (end == std::string_view::npos)
            end = mountInfo.size();
        std::string_view line = mountInfo.substr(start, end - start);
        start = end + 1;
        // id parent major:minor root mount-point ...
        std::size_t pos = 0;
        std::string_view field;
        // After five rounds field holds the mount point: "36 25 8:17 / /media/user/DISK rw" ends
        // on "/media/user/DISK". A line with fewer fields leaves pos at its end, so field comes
        // out empty and the line is skipped.
        for (int i = 0; i < 5; ++i) {
            while (pos < line.size() && line[pos] == ' ')
                ++pos;
            std::size_t next = line.find(' ', pos);
            if (next == std::string_view::npos)
                next = line.size();
            field = line.substr(pos, next - pos);
            pos = next;
        }
        if (field.empty())
            continue;
        // Unescaping has to follow the split into fields, or a decoded blank would cut the path in
        // two.
        std::string mountPath = Unescape(field);
        if (!IsVolumeMountPath(mountPath))
            continue;
        CString root = CString::FromUtf8(mountPath);
        // A mount table can name the same path more than once, as when one volume is mounted over
        // another; the first entry stays.
        bool known = false;
        for (const DRIVEROOT& drive : roots)
            known = known || drive.strRoot == root;
        if (known)
            continue;
        DRIVEROOT volume;
        volume.strRoot = root;
        volume.strName = GetDriveDisplayName(root);
        volume.bRemovable = true;
        roots.push_back(volume);
    }
}

std::function<std::string()>& DriveMountInfoSource()
{
    static std::function<std::string()> source;
    return source;
}

bool GetDriveRoots(std::vector<DRIVEROOT>& roots)
{
    if (DriveMountInfoSource()) {
        ParseDriveRoots(DriveMountInfoSource()(), roots);
        return true;
    }
    std::ifstream file("/proc/self/mountinfo", std::ios::binary);
    std::ostringstream text;
    if (file)
        text << file.rdbuf();
    // The parser also runs on the empty text of a file that did not open, so the caller gets "/"
    // even when the result is false.
    ParseDriveRoots(text.str(), roots);
    return static_cast<bool>(file);
}
