/*
 * Decides whether a file is an archive, and of which format, from an ordered table of rows. The
 * constructor fills the table with known types, and rows from the engines and from RegisterFormat
 * replace the row of their type or join before the program files. SetOptions then supplies the
 * user's switches and custom extensions, which the lookups consult. FindFormat cuts a path back to
 * the part that exists on disk, and FormatOfFile picks the first row that fits it; CreateReader
 * turns that row into a reader.
 */
#include "veskzip/archivebrowser/ArchiveFormats.h"

#include "platform/FileSystem.h"
#include "veskzipadd/veskzipadd.h"

#include <algorithm>

namespace {

// The upper-cased text after the last "." of the file name; empty without one.
CString GetUpperExtension(const CString& path)
{
    // Only the file name is searched, so the dot in /u/v1.2/readme does not count; a.tar.gz gives
    // GZ. A name that ends in a dot gives an empty text too.
    CString name = GetFileNamePart(path);
    int dot = name.ReverseFind(L'.');
    if (dot < 0)
        return CString();
    CString extension = name.Mid(dot + 1);
    extension.MakeUpper();
    return extension;
}

ARCHIVEFORMAT KnownType(int type, const wchar_t* name, std::vector<CString> extensions,
                        int match = MATCH_EXTENSIONS)
{
    // Only these four fields are set here; a reader, a probe and options come when AddFormat
    // replaces the row with one from an engine.
    ARCHIVEFORMAT row;
    row.nType = type;
    row.strName = name;
    row.straExtensions = std::move(extensions);
    row.nMatch = match;
    return row;
}

bool HasExtension(const ARCHIVEFORMAT& row, const CString& extension)
{
    // The comparison is exact, so both the row's extensions and the argument must be in upper
    // case.
    return std::find(row.straExtensions.begin(), row.straExtensions.end(), extension) != row.straExtensions.end();
}

bool HasOption(const ARCHIVEFORMAT& row, const CString& key)
{
    return std::any_of(row.options.begin(), row.options.end(),
                       [&key](const ARCHIVEOPTION& option) { return option.strKey == key; });
}

// The formats registered by the program, in the order of registration.
std::vector<ARCHIVEFORMAT>& RegisteredFormats()
{
    // Built at first use, so a format can be registered even while other static objects are being
    // constructed.
    static std::vector<ARCHIVEFORMAT> formats;
    return formats;
}

} // namespace

CArchiveFormats::CArchiveFormats()
{
    // The order in which an extension is tested: a custom extension that is
    // also a built-in one keeps the built-in type when that stands before
    // the custom test ("ZIP"), and becomes custom when it stands after ("XZ").
    m_formats = {
        KnownType(ARCHIVE_ZIP, L"ZIP", {L"ZIP"}),
        KnownType(ARCHIVE_CAB, L"Cabinet", {L"CAB"}),
        KnownType(ARCHIVE_JAR, L"JAR", {L"JAR"}),
        KnownType(ARCHIVE_RAR, L"RAR", {L"RAR"}),
        // Known by name only: no reader opens it, and the program never shows it as an archive.
        KnownType(ARCHIVE_ACE, L"ACE", {L"ACE"}),
        KnownType(ARCHIVE_7Z, L"7z", {L"7Z"}),
        KnownType(ARCHIVE_XAP, L"XAP", {L"XAP"}),
        KnownType(ARCHIVE_GZIP, L"gzip", {L"GZ", L"GZIP", L"TGZ"}),
        KnownType(ARCHIVE_TAR, L"tar", {L"TAR"}),
        KnownType(ARCHIVE_7Z_VOLUMES, L"7z volumes", {L"001"}),
        KnownType(ARCHIVE_BZIP2, L"bzip2", {L"BZ", L"BZ2", L"BZIP2", L"TBZ", L"TBZ2"}),
        KnownType(ARCHIVE_ISO, L"Disc image", {L"ISO"}),
        KnownType(ARCHIVE_CUSTOM_ZIP, L"Custom ZIP", {}, MATCH_CUSTOM_EXTENSIONS),
        KnownType(ARCHIVE_XZ, L"xz", {L"XZ", L"TXZ"}),
        KnownType(ARCHIVE_EXE_ZIP, L"Program file", {L"EXE"}, MATCH_PROGRAM_FILE),
    };
    std::vector<ARCHIVEFORMAT> engines;
    AppendCoreFormats(engines);
    AppendAddFormats(engines);
    // A row whose type is already in the table takes over that place, so the test order above
    // holds. Registered rows come last and therefore win over an engine's row of the same type.
    for (ARCHIVEFORMAT& row : engines)
        AddFormat(std::move(row));
    for (const ARCHIVEFORMAT& row : RegisteredFormats())
        AddFormat(row);
}

// Drops an earlier row of the same type, so the list holds at most one per type. The constructor
// copies this list, so objects that already exist do not notice the change.
void CArchiveFormats::RegisterFormat(ARCHIVEFORMAT format)
{
    UnregisterFormat(format.nType);
    RegisteredFormats().push_back(std::move(format));
}

void CArchiveFormats::UnregisterFormat(int type)
{
    std::vector<ARCHIVEFORMAT>& formats = RegisteredFormats();
    formats.erase(std::remove_if(formats.begin(), formats.end(),
                                 [type](const ARCHIVEFORMAT& row) { return row.nType == type; }),
                  formats.end());
}

std::vector<ARCHIVEOPTION> CArchiveFormats::GetOptions(bool bAssociable) const
{
    std::vector<ARCHIVEOPTION> options;
    for (const ARCHIVEFORMAT& row : m_formats) {
        // Custom extensions and program files are left out when only associable options are
        // wanted.
        if (bAssociable && row.nMatch != MATCH_EXTENSIONS)
            continue;
        options.insert(options.end(), row.options.begin(), row.options.end());
    }
    // The sort is stable, so options with equal page order stay in the order of the table.
    std::stable_sort(options.begin(), options.end(), [](const ARCHIVEOPTION& a, const ARCHIVEOPTION& b) {
        return a.nPageOrder < b.nPageOrder;
    });
    return options;
}

// An extension is on when the user's list names it, or when a row with a reader has it but offers
// no option for it: with no switch to turn it off, it counts as on.
bool CArchiveFormats::IsSwitchedOn(const CString& upperExtension) const
{
    if (std::find(m_arrArchiveTypes.begin(), m_arrArchiveTypes.end(), upperExtension) != m_arrArchiveTypes.end())
        return true;
    return std::any_of(m_formats.begin(), m_formats.end(), [&upperExtension](const ARCHIVEFORMAT& row) {
        return HasExtension(row, upperExtension) && !HasOption(row, upperExtension) && row.fnCreateReader;
    });
}

void CArchiveFormats::AddFormat(ARCHIVEFORMAT format)
{
    for (ARCHIVEFORMAT& row : m_formats) {
        if (row.nType == format.nType) {
            row = std::move(format);
            return;
        }
    }
    // A type of its own: tested after the known ones, before program files.
    auto programFiles = std::find_if(m_formats.begin(), m_formats.end(),
                                     [](const ARCHIVEFORMAT& row) { return row.nMatch == MATCH_PROGRAM_FILE; });
    // If there were no program-file row, find_if would return the end and the format would simply
    // go last.
    m_formats.insert(programFiles, std::move(format));
}

// The enabled types are later compared exactly with upper-cased extensions, so they must arrive in
// upper case; the custom entries are upper-cased when they are read.
void CArchiveFormats::SetOptions(const CStringArray& enabledTypes, const CStringArray& customArchives)
{
    m_arrArchiveTypes.Copy(enabledTypes);
    m_arrCustomArchives.Copy(customArchives);
}

// The pointer leads into this object's table, so it must not outlive the object. FindFormat and
// GetFormatsWith return such pointers too.
const ARCHIVEFORMAT* CArchiveFormats::GetFormat(int type) const
{
    for (const ARCHIVEFORMAT& row : m_formats)
        if (row.nType == type)
            return &row;
    return nullptr;
}

std::unique_ptr<IArchiveReader> CArchiveFormats::CreateReader(const ARCHIVEFORMAT* format)
{
    // Null is accepted, so the result of a lookup can be passed on without a test.
    if (!format || !format->fnCreateReader)
        return nullptr;
    return format->fnCreateReader();
}

bool CArchiveFormats::IsUserArchiveExtension(const CString& upperExtension) const
{
    for (const CString& entry : m_arrCustomArchives) {
        // Only the text after the last "#" counts, or the whole entry without one. For "x#cbz=1"
        // the pair is "cbz=1", the key becomes CBZ and the value "1" switches it on. Another
        // value, or an entry without "=", is passed over and the search goes on.
        int hash = entry.ReverseFind(L'#');
        CString pair = hash < 0 ? entry : entry.Mid(hash + 1);
        int equals = pair.ReverseFind(L'=');
        if (equals < 0)
            continue;
        CString key = pair.Left(equals);
        key.MakeUpper();
        if (key == upperExtension && pair.Mid(equals + 1) == L"1")
            return true;
    }
    return false;
}

// Tries the probes in the order of the user's enabled types and returns the type of the first that
// recognises the file. A format missing from that list is not probed, so with an empty list the
// result is ARCHIVE_NONE.
int CArchiveFormats::ProbeSelfExtractingArchive(const CString& filePath) const
{
    std::vector<int> tried;
    for (const CString& name : m_arrArchiveTypes) {
        for (const ARCHIVEFORMAT& row : m_formats) {
            if (row.nMatch == MATCH_PROGRAM_FILE || !row.fnProbe || row.nProgramFileType == ARCHIVE_NONE ||
                !HasExtension(row, name))
                continue;
            // ZIP, JAR and XAP share one probe: a type tried once is not tried again.
            if (std::find(tried.begin(), tried.end(), row.nProgramFileType) != tried.end())
                continue;
            tried.push_back(row.nProgramFileType);
            if (row.fnProbe(filePath))
                return row.nProgramFileType;
        }
    }
    return ARCHIVE_NONE;
}

bool CArchiveFormats::IsArchiveExtension(const CString& filePath) const
{
    CString extension = GetUpperExtension(filePath);
    if (extension.IsEmpty())
        return false;
    if (IsSwitchedOn(extension)) {
        const ARCHIVEFORMAT* program = nullptr;
        for (const ARCHIVEFORMAT& row : m_formats)
            if (row.nMatch == MATCH_PROGRAM_FILE && HasExtension(row, extension))
                program = &row;
        // For an ordinary extension the name is enough and the file is not opened. A program file
        // must also contain an archive; if it does not, the custom extensions below still have a
        // say.
        if (!program || ProbeSelfExtractingArchive(filePath) != ARCHIVE_NONE)
            return true;
    }
    return IsUserArchiveExtension(extension);
}

// Looks only at the table, not at the user's switches or custom extensions, so a readable type
// counts even when it is turned off.
bool CArchiveFormats::IsReadableExtension(const CString& upperExtension) const
{
    return std::any_of(m_formats.begin(), m_formats.end(), [&](const ARCHIVEFORMAT& row) {
        return row.nMatch == MATCH_EXTENSIONS && row.fnCreateReader && HasExtension(row, upperExtension);
    });
}

const ARCHIVEFORMAT* CArchiveFormats::FormatOfFile(const CString& filePath) const
{
    const CString extension = GetUpperExtension(filePath);
    if (extension.IsEmpty())
        return nullptr;
    const bool bOn = IsSwitchedOn(extension);
    const bool bCustom = IsUserArchiveExtension(extension);
    if (!bOn && !bCustom)
        return nullptr;
    // The first row that fits wins, so the order of the table matters. CBZ as a custom extension
    // fits no extension row of the built-in table and reaches the custom row. EXE as a custom
    // extension is also taken there, before the program-file row, and is not probed.
    for (const ARCHIVEFORMAT& row : m_formats) {
        switch (row.nMatch) {
        case MATCH_EXTENSIONS:
            if (HasExtension(row, extension))
                return &row;
            break;
        case MATCH_CUSTOM_EXTENSIONS:
            if (bCustom)
                return &row;
            break;
        case MATCH_PROGRAM_FILE:
            // When no probe recognises the program file, GetFormat is asked for ARCHIVE_NONE,
            // which is the type of no built-in row, and the file is not an archive.
            if (HasExtension(row, extension))
                return bOn ? GetFormat(ProbeSelfExtractingArchive(filePath)) : nullptr;
            break;
        default:
            break;
        }
    }
    return nullptr;
}

const ARCHIVEFORMAT* CArchiveFormats::FindFormat(const CString& path, CString* archivePath) const
{
    // The output is emptied before path is read, so archivePath must not point to the same string.
    // It stays empty whenever the result is null.
    if (archivePath)
        archivePath->Empty();
    CString current = path;
    // Drops one path part per round until something exists on disk. /u/a.zip/docs/b.txt is cut to
    // /u/a.zip/docs and then to /u/a.zip, which is a file and decides the result. An archive
    // inside an archive therefore resolves to the outer one, and a folder named x.zip gives null.
    while (!current.IsEmpty()) {
        FILESTATUS status = GetFileStatus(current);
        if (status.bExists) {
            const ARCHIVEFORMAT* format = status.bIsFolder ? nullptr : FormatOfFile(current);
            if (format && archivePath)
                *archivePath = current;
            return format;
        }
        int slash = current.ReverseFind(L'/');
        // No slash, or only the leading one, means that no parent other than the root is left.
        if (slash <= 0)
            return nullptr;
        current = current.Left(slash);
    }
    return nullptr;
}

std::vector<ARCHIVEOPTION> GetArchiveOptions(bool bAssociable)
{
    // The temporary object sees all formats registered so far, and its options are returned as
    // copies, so they outlive it.
    return CArchiveFormats().GetOptions(bAssociable);
}

std::vector<const ARCHIVEFORMAT*> CArchiveFormats::GetFormatsWith(DWORD ability) const
{
    std::vector<const ARCHIVEFORMAT*> rows;
    // A row needs all the bits asked for, not just one of them; an ability of 0 would select every
    // row.
    for (const ARCHIVEFORMAT& row : m_formats)
        if ((row.dwAbilities & ability) == ability)
            rows.push_back(&row);
    return rows;
}
