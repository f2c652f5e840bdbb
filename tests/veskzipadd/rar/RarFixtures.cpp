/*
 * Builds, unpacks, lists and compares archives by running outside programs, and turns their exit
 * codes and printed text into values a test can check. MakeRar hands its generator a JSON manifest
 * and reads back the paths it prints. Trees unpacked by bsdtar or unrar are then set against the
 * reader's own output by CompareTrees or DiffWithUnrar. The helpers that create, list or extract
 * archives record a test failure themselves when the program fails; sample decoding and comparison
 * report only through their return value.
 */
#include "RarFixtures.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Two lower-case digits per byte let data of any value travel inside JSON text: "A\n" becomes
// "410a". The unsigned loop variable keeps bytes from 0x80 up from turning into negative indexes.
std::string Hex(const std::string& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c < 0x20) {
            // The escape takes six characters and the terminator a seventh.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out + "\"";
}

} // namespace

// Optional keys are written only when set, which leaves the generator's defaults in force
// otherwise. A folder's data is ignored. A failed run gives an empty list besides the recorded
// failure.
std::vector<CString> MakeRar(int version, const CString& archive, const std::vector<RARITEM>& items,
                             std::size_t volumeSize)
{
    std::string manifest = "[";
    for (const RARITEM& item : items) {
        // Anything longer than the opening bracket means an item came before, so a comma is due.
        if (manifest.size() > 1)
            manifest += ",";
        manifest += "{\"name\":" + JsonText(item.name);
        if (item.dir)
            manifest += ",\"dir\":true";
        else
            manifest += ",\"data\":\"" + Hex(item.data) + "\"";
        if (item.windows)
            manifest += ",\"host\":\"win\"";
        if (item.mode)
            manifest += ",\"mode\":" + std::to_string(item.mode);
        manifest += "}";
    }
    manifest += "]";
    const std::string manifestPath = archive.ToUtf8() + ".json";
    // The unnamed stream dies at the end of this statement, which flushes and closes the manifest
    // before the shell opens it.
    std::ofstream(manifestPath, std::ios::binary) << manifest;
    // With sh -c the arguments after the script text start at $0: the generator is $0, then
    // version, archive, volume size and manifest are $1 to $4. The quotes keep paths with spaces
    // whole; the shell is needed for the input redirection.
    std::vector<std::string> argv = {"sh", "-c", "python3 \"$0\" \"$1\" \"$2\" \"$3\" < \"$4\"", VESK_MAKE_RAR,
                                     std::to_string(version), archive.ToUtf8(), std::to_string(volumeSize),
                                     manifestPath};
    std::string output;
    std::vector<CString> written;
    if (RunCommand(argv, &output) != 0) {
        ADD_FAILURE() << "make_rar.py: " << output;
        return written;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty())
            written.push_back(CString::FromUtf8(line));
    }
    fs::remove(manifestPath);
    return written;
}

CString RarSampleFolder()
{
    const fs::path folder = VESK_RAR_SAMPLES;
    return fs::is_directory(folder) ? CString::FromUtf8(folder.string()) : CString();
}

// A missing folder, a missing sample and a failed decode all give the same empty path, without a
// test failure.
CString DecodeRarSample(const std::string& name, const CString& folder)
{
    const CString samples = RarSampleFolder();
    if (samples.IsEmpty())
        return CString();
    const std::string source = samples.ToUtf8() + "/test_read_format_" + name + ".uu";
    if (!fs::exists(source))
        return CString();
    const std::string target = folder.ToUtf8() + "/" + "test_read_format_" + name;
    // Lines before "begin " and blank lines are skipped, and "end" stops the loop, so text around
    // the encoded block does no harm.
    const char* decode = "import binascii,sys\n"
                         "out=bytearray();on=False\n"
                         "for l in open(sys.argv[1],'rb').read().split(b'\\n'):\n"
                         "  if l.startswith(b'begin '): on=True; continue\n"
                         "  if not on or not l.strip(): continue\n"
                         "  if l.strip()==b'end': break\n"
                         "  out+=binascii.a2b_uu(l)\n"
                         "open(sys.argv[2],'wb').write(out)\n";
    if (RunCommand({"python3", "-c", decode, source, target}) != 0)
        return CString();
    return CString::FromUtf8(target);
}

// Names stay in the order bsdtar prints them. A folder printed as "docs/" comes back as "docs".
std::vector<std::string> ListWithBsdtar(const CString& archive)
{
    std::string output;
    std::vector<std::string> paths;
    if (RunCommand({"bsdtar", "-tf", archive.ToUtf8()}, &output) != 0) {
        ADD_FAILURE() << "bsdtar -tf: " << output;
        return paths;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && line.back() == '/')
            line.pop_back();
        if (!line.empty())
            paths.push_back(line);
    }
    return paths;
}

// The folder has to exist before the run because -C changes into it. Without members bsdtar
// extracts the whole archive.
bool ExtractWithBsdtar(const CString& archive, const CString& folder, const std::vector<std::string>& members)
{
    fs::create_directories(folder.ToUtf8());
    std::vector<std::string> argv = {"bsdtar", "-xf", archive.ToUtf8(), "-C", folder.ToUtf8()};
    argv.insert(argv.end(), members.begin(), members.end());
    std::string output;
    const bool ok = RunCommand(argv, &output) == 0;
    if (!ok)
        ADD_FAILURE() << "bsdtar -xf: " << output;
    return ok;
}

// An empty password becomes "-p-", which tells unrar not to ask for one; a prompt would stall the
// test.
bool ExtractWithUnrar(const CString& archive, const CString& folder, const std::string& password,
                      const std::string& mask)
{
    fs::create_directories(folder.ToUtf8());
    std::string output;
    std::vector<std::string> argv = {"unrar", "x", "-o+", "-p" + (password.empty() ? std::string("-") : password),
                                     archive.ToUtf8()};
    if (!mask.empty())
        argv.push_back(mask);
    const bool ok = RunCommandIn(folder, argv, &output) == 0;
    if (!ok)
        ADD_FAILURE() << "unrar x: " << output;
    return ok;
}

// An exit code other than 0 never yields an empty result, even when diff printed nothing, since
// empty means equal.
std::string DiffWithUnrar(const CString& unrarTree, const CString& readerTree)
{
    std::string output;
    if (RunCommand({"diff", "-r", "--no-dereference", unrarTree.ToUtf8(), readerTree.ToUtf8()}, &output) == 0)
        return std::string();
    return output.empty() ? std::string("diff failed") : output;
}

// "command" is built into the shell, so it has to run through sh.
bool HaveRarProgram()
{
    return RunCommand({"sh", "-c", "command -v rar"}) == 0;
}

bool MakeWithRar(const CString& folder, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"rar", "a", "-idq"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    const bool ok = RunCommandIn(folder, argv, &output) == 0;
    if (!ok)
        ADD_FAILURE() << "rar a: " << output;
    return ok;
}

// The iterator lists a link to a folder but does not descend into it. A missing folder gives the
// same empty list as an empty one. Sorting is needed because directory order is unspecified.
std::vector<std::string> TreePaths(const CString& folder)
{
    std::vector<std::string> paths;
    const fs::path root = folder.ToUtf8();
    if (!fs::exists(root))
        return paths;
    for (const auto& item : fs::recursive_directory_iterator(root))
        paths.push_back(item.path().lexically_relative(root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The path lists are compared first; once they match, walking one list covers both trees.
std::string CompareTrees(const CString& bsdtarTree, const CString& readerTree)
{
    const std::vector<std::string> expected = TreePaths(bsdtarTree);
    const std::vector<std::string> actual = TreePaths(readerTree);
    if (expected != actual) {
        std::string text = "paths differ: bsdtar";
        for (const auto& p : expected)
            text += " " + p;
        text += " / reader";
        for (const auto& p : actual)
            text += " " + p;
        return text;
    }
    for (const std::string& path : expected) {
        const fs::path a = fs::path(bsdtarTree.ToUtf8()) / path;
        const fs::path b = fs::path(readerTree.ToUtf8()) / path;
        // Links come first because is_directory follows them and would take a link to a folder for
        // a folder.
        if (fs::is_symlink(a)) {
            if (!fs::is_symlink(b) || fs::read_symlink(b) != fs::read_symlink(a))
                return path + ": not a link holding the same text";
        } else if (fs::is_directory(a)) {
            // symlink_status looks at the entry itself, so a link to a folder in the reader's tree
            // does not pass as a folder.
            if (!fs::is_directory(fs::symlink_status(b)))
                return path + ": not a folder";
        } else if (!fs::is_regular_file(fs::symlink_status(b)) ||
                   CScratchFolder::ReadFile(CString::FromUtf8(a.string())) !=
                       CScratchFolder::ReadFile(CString::FromUtf8(b.string()))) {
            return path + ": contents differ";
        }
    }
    return std::string();
}
