#pragma once

#include "platform/CString.h"
#include "platform/EngineHost.h"

#include <map>
#include <string>
#include <vector>

// A scratch folder that the test owns and removes with everything in it.
class CScratchFolder
{
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const CString& Path() const { return m_path; }
    CString operator/(const CString& name) const;
    // Writes a file below the folder (parents are created); returns its path.
    CString WriteFile(const CString& relative, const std::string& content) const;
    // Reads a whole file; empty when it cannot be read.
    static std::string ReadFile(const CString& path);

private:
    CString m_path;
};

// Runs a shell-free command (argument vector); returns its exit status.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr);
// The same inside a folder.
int RunCommandIn(const CString& folder, std::vector<std::string> argv, std::string* output = nullptr);

// The lines of a command's output (without their line ends).
std::vector<std::string> SplitLines(const std::string& text);

// Every item below a folder: relative path -> file bytes ("/" for a folder).
std::map<std::string, std::string> ReadTree(const CString& root);

// Reproducible bytes that do not compress.
std::string RandomBytes(std::size_t size, unsigned seed);

// Installs a scripted engine host for one test and restores the previous one.
class CScopedHost
{
public:
    CScopedHost() { m_previous = SetEngineHost(&host); }
    ~CScopedHost() { SetEngineHost(m_previous); }
    CScopedHost(const CScopedHost&) = delete;
    CScopedHost& operator=(const CScopedHost&) = delete;
    CScriptedEngineHost host;

private:
    IEngineHost* m_previous;
};

// Counts the files of one name made in a folder (created, or renamed into
// place) from the construction on; inotify watches the folder.
class CCreatedFiles
{
public:
    CCreatedFiles(const CString& folder, std::string name);
    ~CCreatedFiles();
    CCreatedFiles(const CCreatedFiles&) = delete;
    CCreatedFiles& operator=(const CCreatedFiles&) = delete;
    int Count();

private:
    std::string m_name;
    int m_fd = -1;
    int m_nCount = 0;
};
