#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"

#include <vector>

// An ini-format file read and written the way the private-profile functions
// do: section and key names compared without regard to case, the first
// matching section and key win, lines the class does not understand (and
// keys nobody asked about) are kept as they were. The text is UTF-8.
//
// Changes stay in memory until Save, which writes a temporary file beside
// the target and renames it over the target, so a failed write never
// replaces a good file.
class VESK_PLATFORM_API CIniFile
{
public:
    CIniFile() = default;
    explicit CIniFile(const CString& path) : m_strPath(path) {}

    const CString& GetPath() const { return m_strPath; }
    void SetPath(const CString& path) { m_strPath = path; }

    // Reads the file. A missing file gives an empty ini and true; false when
    // the file exists but cannot be read (the error is in GetLastError).
    bool Load();
    // Reads the ini from text (UTF-8 lines).
    void Parse(const std::string& text);
    // Writes the whole ini to the path atomically; false (with GetLastError)
    // when it cannot be written, leaving any existing file untouched.
    bool Save();
    // The file's text as Save writes it.
    std::string ToText() const;

    // The value of the first matching key of the first matching section,
    // with blanks around it trimmed; the default when there is none.
    CString GetString(const CString& section, const CString& key, const CString& defaultValue = CString()) const;
    // The value read as a profile integer: optional sign, decimal digits or
    // "0x" and hex digits, up to the first other character (0 when none).
    // The default when the key is missing or its value empty.
    int GetInt(const CString& section, const CString& key, int defaultValue) const;
    bool HasSection(const CString& section) const;
    // Section names in file order (the names as written, duplicates kept).
    std::vector<CString> GetSectionNames() const;
    // Key names of the first matching section in file order.
    std::vector<CString> GetKeyNames(const CString& section) const;

    // Sets the first matching key, or appends the key to the first matching
    // section, or appends a new section. Refuses (false) a section or key
    // that cannot be read back (empty, a line break, "]" in a section name,
    // "=" in a key, leading "[" or ";" in a key, blanks around either) and a
    // value holding a line break.
    bool SetString(const CString& section, const CString& key, const CString& value);
    // Removes every section of that name with all its lines.
    void DeleteSection(const CString& section);
    // Removes every line of that key in the first matching section.
    void DeleteKey(const CString& section, const CString& key);

    const CString& GetLastError() const { return m_strLastError; }

    // A value may be stored exactly when it holds no line break.
    static bool IsStorableValue(const CString& value);

private:
    enum class LineKind { Other, Section, Key };
    struct Line
    {
        LineKind kind = LineKind::Other;
        CString strText;  // the raw line
        CString strName;  // section name or key name
        CString strValue; // key value, trimmed
    };

    static Line ParseLine(const CString& text);
    // Index of the header of the first matching section, -1 when none.
    int FindSection(const CString& section) const;
    // One past the last line of the section starting at header index.
    int SectionEnd(int header) const;
    int FindKey(int header, const CString& key) const;

    CString m_strPath;
    CString m_strLastError;
    std::vector<Line> m_lines;
};
