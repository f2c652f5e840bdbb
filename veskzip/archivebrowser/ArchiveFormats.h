#pragma once

#include "platform/Collections.h"
#include "veskzipcore/common/ArchiveReader.h"

#include <memory>
#include <vector>

// The program's one table of archive formats: every type the system knows by
// its extensions, each filled with the reader that an engine library
// registers for it, and filtered by the options (types switched off, the
// custom ZIP extensions, whether program files are probed). The archive
// browser, the finders and the file-manager helper ask it which format a
// path belongs to; nothing else tests a type.
class CArchiveFormats
{
public:
    // The known types (without readers), the rows of the engine libraries and
    // the registered ones.
    CArchiveFormats();

    // Adds a row, or fills the known row of the same type with it.
    void AddFormat(ARCHIVEFORMAT format);

    // Registers a format for every table made from now on, as the engine
    // libraries' rows are: it is opened, listed and extracted, its switches
    // stand on the Archive Types page, in the options file and among the
    // associations. Unregister takes a type's row out again.
    static void RegisterFormat(ARCHIVEFORMAT format);
    static void UnregisterFormat(int type);

    // The switches of every row, in page order; bAssociable: only those of
    // extensions opened by their name (the program-file check has no association).
    std::vector<ARCHIVEOPTION> GetOptions(bool bAssociable = false) const;

    // The options, copied once: the switched-on type names in upper case
    // ("ZIP" first; "EXE" switches the probing of program files on), and the
    // custom archives as "description#EXT=1" (on) or "=0" (off).
    void SetOptions(const CStringArray& enabledTypes, const CStringArray& customArchives);
    CStringArray m_arrArchiveTypes;
    CStringArray m_arrCustomArchives;

    // The format of the archive file that holds path (the file itself, or an
    // entry path inside it); archivePath receives that file's path. Null (and
    // an empty archivePath) for a folder, a missing path outside any archive,
    // a file of no archive type or of a type switched off.
    const ARCHIVEFORMAT* FindFormat(const CString& path, CString* archivePath = nullptr) const;
    // Whether a file is shown as an archive: its extension is switched on (a
    // program file only when a probe finds an archive in it) or is a
    // switched-on custom extension.
    bool IsArchiveExtension(const CString& filePath) const;
    // The type a program file gets from the first probe, in the order of the
    // switched-on names, that finds an archive in it; ARCHIVE_NONE when none does.
    int ProbeSelfExtractingArchive(const CString& filePath) const;
    bool IsUserArchiveExtension(const CString& upperExtension) const;
    // Whether a row reads files of the extension by their name, whatever the
    // options switch on: such files look like archives wherever files are shown.
    bool IsReadableExtension(const CString& upperExtension) const;

    // The rows whose abilities hold every bit of ability, in table order.
    std::vector<const ARCHIVEFORMAT*> GetFormatsWith(DWORD ability) const;
    // Every row, in the order in which an extension is tested.
    const std::vector<ARCHIVEFORMAT>& GetFormats() const { return m_formats; }
    // The row of a type; null when the type is unknown.
    const ARCHIVEFORMAT* GetFormat(int type) const;
    // A reader for the format; null when its reader is not part of this build.
    static std::unique_ptr<IArchiveReader> CreateReader(const ARCHIVEFORMAT* format);

private:
    const ARCHIVEFORMAT* FormatOfFile(const CString& filePath) const;
    // The extension is switched on in the options, or a row opens it without a switch.
    bool IsSwitchedOn(const CString& upperExtension) const;

    std::vector<ARCHIVEFORMAT> m_formats;
};

// The switches of every registered format, in page order (see
// CArchiveFormats::GetOptions): the options, the Archive Types page and the
// associations read them.
std::vector<ARCHIVEOPTION> GetArchiveOptions(bool bAssociable = false);

// The program's remembered passwords of a format: the list its row names
// (7z archives and volumes share one); null for a format without passwords
// or when no application object runs.
CStringArray* GetRememberedPasswords(const ARCHIVEFORMAT& format);
