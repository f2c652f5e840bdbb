/*
 * Keeps an ini file as a list of lines, each holding its original text next to the parsed kind,
 * name and value, so comments, blank lines and order survive an edit. Load reads the file and
 * Parse fills the list; the getters search it through FindSection, SectionEnd and FindKey. The
 * setters and deleters change the list in memory only, and Save writes it out through a temporary
 * file. Names match without regard to case, and of several sections with one name the lookups use
 * the first.
 */
#include "platform/IniFile.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

CString TrimBlanks(const CString& text)
{
    CString t = text;
    t.Trim(L" \t");
    return t;
}

bool HasLineBreak(const CString& text)
{
    return text.FindOneOf(L"\r\n") >= 0;
}

// Takes the error as a value, so a caller can keep errno from before its cleanup calls.
CString ErrnoText(const wchar_t* what, const CString& path, int error)
{
    CString text;
    text.Format(L"%s %s: %S", what, path.GetString(), std::strerror(error));
    return text;
}

} // namespace

bool CIniFile::IsStorableValue(const CString& value)
{
    return !HasLineBreak(value);
}

// Blank lines, ";" lines and a "[" without "]" keep Line's default kind and are just carried along
// as text. "[ Main ] x" is the section "Main". Only the first "=" splits, so "a = b = c" has the
// name "a" and the value "b = c"; a line without "=" is a key with an empty value.
CIniFile::Line CIniFile::ParseLine(const CString& text)
{
    Line line;
    line.strText = text;
    CString t = TrimBlanks(text);
    if (t.IsEmpty() || t[0] == L';')
        return line;
    if (t[0] == L'[') {
        int close = t.Find(L']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.strName = TrimBlanks(t.Mid(1, close - 1));
        }
        return line;
    }
    line.kind = LineKind::Key;
    int eq = t.Find(L'=');
    if (eq < 0) {
        line.strName = t;
    } else {
        line.strName = TrimBlanks(t.Left(eq));
        line.strValue = TrimBlanks(t.Mid(eq + 1));
    }
    return line;
}

void CIniFile::Parse(const std::string& text)
{
    m_lines.clear();
    std::string_view rest(text);
    // The UTF-8 byte order mark must go, or it would become part of the first line and hide a
    // section header there.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view raw = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Takes the "\r" off Windows line ends; as ToText puts "\n" after each line, a saved file
        // has plain line feeds throughout.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        m_lines.push_back(ParseLine(CString::FromUtf8(raw)));
    }
}

// A missing file is an empty ini file, not an error. Parse runs only after the whole file was
// read, so a failed read leaves no lines rather than some.
bool CIniFile::Load()
{
    m_lines.clear();
    m_strLastError.Empty();
    CFileHandle file;
    if (!file.Open(m_strPath, CFileHandle::modeRead)) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        m_strLastError = ErrnoText(L"Cannot read", m_strPath, errno);
        return false;
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        std::int64_t got = file.Read(buffer, sizeof buffer);
        if (got < 0) {
            m_strLastError = ErrnoText(L"Cannot read", m_strPath, errno);
            return false;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    Parse(text);
    return true;
}

std::string CIniFile::ToText() const
{
    std::string text;
    for (const Line& line : m_lines) {
        text += line.strText.ToUtf8();
        text += '\n';
    }
    return text;
}

bool CIniFile::Save()
{
    m_strLastError.Empty();
    if (m_strPath.IsEmpty()) {
        m_strLastError = L"No path for the ini file.";
        return false;
    }
    // Write through a symbolic link to the file it names, as a plain write would.
    std::string target = NativePath(m_strPath);
    struct stat st {};
    bool exists = ::lstat(target.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(target.c_str(), nullptr);
        if (resolved) {
            target = resolved;
            std::free(resolved);
            exists = ::stat(target.c_str(), &st) == 0;
        }
    }
    CString targetPath = CString::FromUtf8(target);
    CString folder = GetParentPath(targetPath);
    CString name = GetFileNamePart(targetPath);
    // The temporary file lies in the target's own folder because rename cannot cross file systems;
    // readers then see either the old file or the whole new one.
    std::string temp = NativePath(folder.IsEmpty() ? CString(L".") : folder) + "/." + name.ToUtf8() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        m_strLastError = ErrnoText(L"Cannot write", targetPath, errno);
        return false;
    }
    CFileHandle file(fd);
    std::string text = ToText();
    // mkstemp creates the file as 0600, so the old file's mode has to be carried over by hand.
    // Without a regular file there, 0666 less the umask is used, as for a plain create: umask 022
    // gives 0644.
    mode_t mode = exists && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : 0666;
    if (!exists || !S_ISREG(st.st_mode)) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    // The data is synced before the rename, so that after a crash the name does not stand for a
    // file whose contents never reached the disk.
    bool ok = ::fchmod(fd, mode) == 0 && file.Write(text.data(), text.size()) && ::fsync(fd) == 0;
    int error = errno;
    // Close comes first in the expression so that it runs even when a step above failed; its own
    // error also stops the rename.
    ok = file.Close() && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        m_strLastError = ErrnoText(L"Cannot write", targetPath, error ? error : EIO);
        return false;
    }
    return true;
}

int CIniFile::FindSection(const CString& section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == LineKind::Section && m_lines[i].strName.CompareNoCase(section) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns the index just past the section: the next header or the end of the list. header must be
// a valid index from FindSection.
int CIniFile::SectionEnd(int header) const
{
    std::size_t i = static_cast<std::size_t>(header) + 1;
    while (i < m_lines.size() && m_lines[i].kind != LineKind::Section)
        ++i;
    return static_cast<int>(i);
}

int CIniFile::FindKey(int header, const CString& key) const
{
    int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Key && m_lines[i].strName.CompareNoCase(key) == 0)
            return i;
    }
    return -1;
}

// A key that is present with an empty value returns that empty text, not the default. Keys above
// the first header belong to no section and are not found.
CString CIniFile::GetString(const CString& section, const CString& key, const CString& defaultValue) const
{
    int header = FindSection(section);
    if (header < 0)
        return defaultValue;
    int line = FindKey(header, key);
    return line < 0 ? defaultValue : m_lines[line].strValue;
}

int CIniFile::GetInt(const CString& section, const CString& key, int defaultValue) const
{
    CString value = GetString(section, key);
    // Here, unlike in GetString, "key=" with nothing after it counts as missing.
    if (value.IsEmpty())
        return defaultValue;
    int i = 0;
    bool negative = false;
    if (value[i] == L'-' || value[i] == L'+')
        negative = value[i++] == L'-';
    unsigned base = 10;
    if (value[i] == L'0' && (value[i + 1] == L'x' || value[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    // Reads digits up to the first other character: "12abc" gives 12, and "abc" gives 0, not the
    // default. "0x1F" becomes 1, then 1 * 16 + 15 = 31. 4294967297 is cut to its low 32 bits and
    // gives 1.
    unsigned long long result = 0;
    for (; i < value.GetLength(); ++i) {
        wchar_t c = value[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = static_cast<unsigned>(c - L'0');
        else if (base == 16 && c >= L'a' && c <= L'f')
            digit = static_cast<unsigned>(c - L'a' + 10);
        else if (base == 16 && c >= L'A' && c <= L'F')
            digit = static_cast<unsigned>(c - L'A' + 10);
        else
            break;
        // Overflow wraps like the 32-bit profile integer does.
        result = (result * base + digit) & 0xFFFFFFFFull;
    }
    // Negates as unsigned, where wrapping is defined: "-5" becomes 0xFFFFFFFB, which is -5 as an
    // int.
    auto bits = static_cast<unsigned>(result);
    if (negative)
        bits = 0u - bits;
    return static_cast<int>(bits);
}

bool CIniFile::HasSection(const CString& section) const
{
    return FindSection(section) >= 0;
}

// Lists each header in file order, so a section written twice appears twice.
std::vector<CString> CIniFile::GetSectionNames() const
{
    std::vector<CString> names;
    for (const Line& line : m_lines) {
        if (line.kind == LineKind::Section)
            names.push_back(line.strName);
    }
    return names;
}

std::vector<CString> CIniFile::GetKeyNames(const CString& section) const
{
    std::vector<CString> names;
    int header = FindSection(section);
    if (header < 0)
        return names;
    int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Key)
            names.push_back(m_lines[i].strName);
    }
    return names;
}

// Refuses whatever ParseLine would read back differently: a key "a=b" would return as the key "a".
// The empty checks stand before outerBlank, which looks at the first and last character.
bool CIniFile::SetString(const CString& section, const CString& key, const CString& value)
{
    auto outerBlank = [](const CString& s) { return IsBlank(s[0]) || IsBlank(s[s.GetLength() - 1]); };
    if (section.IsEmpty() || HasLineBreak(section) || section.Find(L']') >= 0 || outerBlank(section) ||
        key.IsEmpty() || HasLineBreak(key) || key.Find(L'=') >= 0 || key[0] == L'[' || key[0] == L';' ||
        outerBlank(key) || HasLineBreak(value)) {
        m_strLastError.Format(L"The value of [%s] %s cannot be stored in an ini file.", section.GetString(), key.GetString());
        return false;
    }
    Line line;
    line.kind = LineKind::Key;
    line.strName = key;
    // The stored value is trimmed as a later Load would do, while strText keeps the blanks given.
    line.strValue = TrimBlanks(value);
    line.strText = key + L"=" + value;

    int header = FindSection(section);
    // A new section goes to the end of the list, with its key right below.
    if (header < 0) {
        Line head;
        head.kind = LineKind::Section;
        head.strName = section;
        head.strText = L"[" + section + L"]";
        m_lines.push_back(head);
        m_lines.push_back(line);
        return true;
    }
    int existing = FindKey(header, key);
    if (existing >= 0) {
        line.strName = m_lines[existing].strName; // keep the name as the file writes it
        line.strText = line.strName + L"=" + value;
        m_lines[existing] = line;
        return true;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    int end = SectionEnd(header);
    // With "[A]", "x=1", a blank line and "[B]", end is 3; the blank line moves insert back to 2,
    // so the new key lands right under "x=1". The bound keeps it below the header.
    int insert = end;
    while (insert > header + 1 && TrimBlanks(m_lines[insert - 1].strText).IsEmpty())
        --insert;
    m_lines.insert(m_lines.begin() + insert, line);
    return true;
}

// Removes each section of that name, with the comments and blank lines up to the next header.
// Indexes shift after an erase, hence the new search each time.
void CIniFile::DeleteSection(const CString& section)
{
    for (int header = FindSection(section); header >= 0; header = FindSection(section)) {
        int end = SectionEnd(header);
        m_lines.erase(m_lines.begin() + header, m_lines.begin() + end);
    }
}

// Removes repeated keys too, but only in the first section of that name.
void CIniFile::DeleteKey(const CString& section, const CString& key)
{
    int header = FindSection(section);
    if (header < 0)
        return;
    for (int line = FindKey(header, key); line >= 0; line = FindKey(header, key))
        m_lines.erase(m_lines.begin() + line);
}
