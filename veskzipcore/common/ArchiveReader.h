#pragma once

// The one interface through which the program, the finders and the
// file-manager helper read archives of every format, and the table row by
// which a format plugs in. Each reader class keeps its own operations and
// records; a thin adapter beside it (CZipArchiveReader beside CZipUnpacker,
// most of it the template CReaderAdapter of common/ReaderAdapter.h, which
// maps the operations every reader offers by name) maps them onto this
// interface, and the engine library's registration
// function (AppendCoreFormats, later one per library) appends the format's
// rows to a list.
//
// What an adapter must do:
// - Own its reader object; Close() (and the destructor) close the archive.
// - Present every entry under one path form: "/" separators, no leading "/",
//   a folder entry ending with "/" and carrying bIsFolder, whatever its
//   format's record does (a trailing "\" or none, bInFolder for a nested
//   folder). Compressed files that hold a single member show the member as
//   the first path component: "x.tar/" with the inner tar's entries below it
//   ("x.tar/docs/a.txt"), or "x.txt" as a file when no tar is inside. Every
//   path argument of the operations below uses the same form.
// - Hide how its reader shows the end of a walk: NextEntry gives Entry once
//   per entry, in archive order, then End, or Damaged when the reader met
//   damage (a header that cannot be read, a directory or data that ends
//   early, a stream error): a damaged archive never looks complete, and a
//   truly empty archive is an End. A reader that cannot go on (its inner tar
//   could not be copied, or the copy was interrupted) makes IsWalkAbandoned
//   true.
// - Report damage in extractions and texts too: an extraction that met it
//   returns false with the damage text after writing what it could, and
//   the information texts of the archive and its folders say it is damaged.
// - Do what its reader needs before an operation (a cabinet's scan before
//   UnpackArchive); a type opened another way (7z volumes through
//   OpenMultiVolumeArchive) has a row whose factory makes an adapter that
//   opens that way.
// - Keep the reader's detailed text of the last failure (in parentheses, as
//   the ZIP reader words it) or leave it empty when the reader has none.
// - Set no passwords of its own: SetPassword/GetPassword are for the formats
//   whose row carries ARCHIVE_CAN_PASSWORD (the remembered passwords).
// - Show no error boxes: the engines' own questions (password, replace,
//   interruption) go through the engine host as before; failures are
//   reported by the caller with GetDetailedError.
// Nothing throws across this interface.

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/Records.h"

#include <functional>
#include <memory>
#include <vector>

// Archive type codes: the one rule by which the system decides whether and
// how a file is opened as an archive.
enum ARCHIVETYPE : int {
    ARCHIVE_NONE = 0,
    ARCHIVE_ZIP = 1,
    ARCHIVE_CAB = 2,
    ARCHIVE_JAR = 3,
    ARCHIVE_RAR = 4,
    ARCHIVE_ACE = 5,
    ARCHIVE_7Z = 6,
    ARCHIVE_XAP = 7,
    ARCHIVE_GZIP = 8,
    ARCHIVE_TAR = 9,
    ARCHIVE_7Z_VOLUMES = 10,
    ARCHIVE_BZIP2 = 11,
    ARCHIVE_ISO = 12,
    ARCHIVE_CUSTOM_ZIP = 13,
    ARCHIVE_XZ = 14,
    ARCHIVE_EXE_ZIP = 100,
};

// The part of an entry that every format's record holds.
struct VESKZIPCORE_API ARCHIVEENTRY
{
    CString strPath;        // "/" separators; a folder entry ends with "/"
    BYTE bIsFolder = 0;     // a folder entry (then strPath ends with "/")
    BYTE bInFolder = 0;     // the entry lies below the top level
    // A folder whose content the walk did not visit (it lies outside the
    // scope, or reaching it costs a copy): the caller treats it as a folder
    // with something below it. On a file entry (no trailing "/"): the file
    // holds entries of its own below its path (the tar in a compressed file).
    BYTE bHasContent = 0;
    QWORD qwSize = 0;
    QWORD qwPackedSize = 0;
    CTime timeModified;     // empty when the format keeps none
};

// How a walk step ended.
enum class WALKSTEP {
    Entry,   // the entry was filled
    End,     // the walk reached the archive's end
    Damaged, // no further entry can be read: GetDetailedError says what was
             // read last and what failed
};

// One archive opened for one operation of its caller: construct (through the
// format's factory), Open, any number of walks, information texts and
// extractions, Close (or destroy: the destructor closes what is open).
class VESKZIPCORE_API IArchiveReader
{
public:
    virtual ~IArchiveReader() = default;

    // Opens the archive and checks its structure; clears the yes-to-all
    // answers. False: the archive cannot be used; GetDetailedError tells why
    // when the reader knows, and the caller shows "Cannot open the archive."
    // with that text. Open is called once per reader.
    virtual bool Open(const CString& archivePath) = 0;
    // Closes the archive; false when none is open or closing fails.
    virtual bool Close() = 0;

    // The walk. StartWalk makes the walk begin at the first entry; false when
    // the archive has no entry that can be read (or none is open), and the
    // next NextEntry then tells End from Damaged. scope is a
    // folder path ending with "/" (empty: the whole archive): the reader must
    // yield every entry that lies below it and may leave out what lies deeper
    // than one level below it, marking the folders it left out with
    // bHasContent; it may also yield entries outside scope, which the caller
    // passes over. bDetails: also fill each entry's sizes and time (some
    // formats read more for them); without it those stay zero and empty.
    virtual bool StartWalk(const CString& scope, bool bDetails) = 0;
    // Fills entry with the next entry (Entry); End at the end of the walk;
    // Damaged when no further entry can be read, with GetDetailedError's text
    // "(The archive is damaged after "<last entry>": <what failed>.)" (what
    // was read so far stays valid).
    virtual WALKSTEP NextEntry(ARCHIVEENTRY& entry) = 0;
    // True after NextEntry ended the walk because it was given up (an
    // inner copy failed or the user interrupted it): the caller drops what
    // it collected and shows nothing; the reader showed what was needed.
    virtual bool IsWalkAbandoned() const { return false; }

    // True when some entry lies below path + "/" (path names a folder, with
    // or without an entry of its own).
    virtual bool IsFolder(const CString& path) = 0;

    // The information texts in the reader's own words: one line about an
    // entry (empty when it is not found), about the entries below a folder,
    // and about the whole archive; the folder's and the archive's end with
    // the damage text when the archive is damaged.
    virtual CString GetFileOutputInfo(const CString& path) = 0;
    virtual CString GetFolderOutputInfo(const CString& folder) = 0;
    virtual CString GetArchiveOutputInfo() = 0;

    // Before an extraction: the four switches, the window that receives the
    // progress messages and whose stop message interrupts (null: none), and
    // the tree told of each folder made and file written (borrowed; null: none).
    virtual void PrepareUnpack(const INIUNPACK& ini, HWND progressWindow, CWnd* fileTree) = 0;
    // Extractions into an existing target folder, after PrepareUnpack. True
    // when nothing failed (entries the user chose not to replace are no
    // failure); false when an entry failed, was refused (a name leading
    // outside the target) or the work was interrupted or cancelled, or when
    // nothing matched (an archive with no entries at all extracts whole with
    // nothing written), or when the archive is damaged (the damage text,
    // after writing what could be read): GetDetailedError gives the
    // first detailed text, and
    // IsInterrupted tells a stop the user confirmed (or a Cancel answer) from
    // a failure. Files written before a failure or a stop stay.
    virtual bool UnpackFile(const CString& path, const CString& target) = 0;
    virtual bool UnpackFolder(const CString& folder, const CString& target) = 0;
    virtual bool UnpackArchive(const CString& target) = 0;
    // Compressed single files (gzip, bzip2, xz): from now on the member is
    // extracted as it is, a tar inside staying one file ("x.tar"), as the
    // file-manager helper extracts them. Other formats ignore it.
    virtual void SetShellMode() {}
    // True when the last extraction ended because the user confirmed its
    // interruption or cancelled a question of the reader: not an error to report.
    virtual bool IsInterrupted() const = 0;

    // The yes-to-all answers of the replace question, in and out, for a
    // caller that carries them from one archive to the next.
    virtual void SetIniYesToAll(const INIYESTOALL& answers) = 0;
    virtual void GetIniYesToAll(INIYESTOALL& answers) const = 0;

    // The detailed text of the last failure, in parentheses; empty when the
    // reader has none.
    virtual CString GetDetailedError() const = 0;

    // Formats with ARCHIVE_CAN_PASSWORD: the password to try before Open,
    // and the one the reader used after it.
    virtual void SetPassword(const CString&) {}
    virtual CString GetPassword() const { return CString(); }
};

// What a format can do beside reading (ARCHIVEFORMAT::dwAbilities).
enum : DWORD {
    ARCHIVE_CAN_EDIT = 0x1,     // create folders, rename and delete entries
    ARCHIVE_CAN_ADD = 0x2,      // add files and folders
    ARCHIVE_CAN_PASSWORD = 0x4, // the reader takes a remembered password
};

// How a row is matched to a file (ARCHIVEFORMAT::nMatch).
enum ARCHIVEMATCH : int {
    MATCH_EXTENSIONS = 0,        // the upper-cased extension is one of straExtensions
    MATCH_CUSTOM_EXTENSIONS = 1, // an extension of the user's list of custom ZIP extensions
    MATCH_PROGRAM_FILE = 2,      // a program file ("EXE") holding an archive that a probe finds
};

// Where rows of the Additional Archives page stand (ARCHIVEOPTION::nPageOrder):
// a format without a place of its own comes after the built-in types and
// before the program-file check.
enum : int {
    ARCHIVE_PAGE_ORDER_ADDED = 500,
    ARCHIVE_PAGE_ORDER_LAST = 1000,
};

// One switch of the options for an extension of a row: a row of the
// Additional Archives page, a key of [Additional archives] and, for an
// extension opened as such, a row of the associations page.
struct VESKZIPCORE_API ARCHIVEOPTION
{
    CString strKey;   // the upper-case extension, the option key ("GZ")
    CString strLabel; // the page's row: "GZip archive (*.gz)"
    int nPageOrder = ARCHIVE_PAGE_ORDER_ADDED; // rows stand in this order on the page
    bool bDefaultOn = true;                    // the value written at the first run
    // A MIME type of our own for an extension the shared MIME database does
    // not know, with the type it is a kind of (or empty); empty: the type the
    // database gives the extension.
    CString strMimeType;
    CString strMimeParent;
};

// One row of the format table.
struct VESKZIPCORE_API ARCHIVEFORMAT
{
    int nType = ARCHIVE_NONE;       // ARCHIVETYPE
    CString strName;                // "ZIP", "7z volumes"
    std::vector<CString> straExtensions; // upper case, without "."
    int nMatch = MATCH_EXTENSIONS;
    // Whether the file holds an archive of this format (a program file: behind
    // its stub); a probe reads the file's first bytes or opens it. Null: the
    // format is never looked for inside program files.
    std::function<bool(const CString& path)> fnProbe;
    // The type a program file gets when fnProbe finds this format in it.
    int nProgramFileType = ARCHIVE_NONE;
    // Makes a reader for one operation. Null: the type is known by its
    // extensions, but its reader is not part of this build.
    std::function<std::unique_ptr<IArchiveReader>()> fnCreateReader;
    DWORD dwAbilities = 0;
    // The options' switches of the row's extensions. An extension without
    // one is always opened and has no row on the page ("ZIP").
    std::vector<ARCHIVEOPTION> options;
    // With ARCHIVE_CAN_PASSWORD: the remembered-password list the format uses
    // (7z archives and volumes share "7z"); empty: one of its own by strName.
    CString strPasswordList;
    // A listing counts a folder's own entry as content below it, so a folder
    // stored with nothing below it keeps its expand button (cabinets).
    bool bFolderEntryIsContent = false;
};

// The switch of one extension of a row.
inline ARCHIVEOPTION MakeArchiveOption(const wchar_t* key, const wchar_t* label, int pageOrder,
                                       bool bDefaultOn = true, const wchar_t* mimeType = L"",
                                       const wchar_t* mimeParent = L"")
{
    ARCHIVEOPTION option;
    option.strKey = key;
    option.strLabel = label;
    option.nPageOrder = pageOrder;
    option.bDefaultOn = bDefaultOn;
    option.strMimeType = mimeType;
    option.strMimeParent = mimeParent;
    return option;
}

// Appends the rows of every format libveskzipcore reads. A new format
// touches three things:
// - its adapter beside its reader (CTarArchiveReader : CReaderAdapter<
//   CTarUnpacker, TARFILESHORTINFO, TARFILEFULLINFO> in tar/TarArchiveReader.*,
//   giving GetModifiedTime and what else its reader does differently);
// - its row, made by a function there: type, name, upper-case extensions, a
//   probe when program files may hold it, factory, abilities, the options'
//   switch (key, label, place on the page, default, MIME type) of each
//   extension, the password list;
// - one registration call: of that function here (AppendAddFormats for
//   libveskzipadd), or CArchiveFormats::RegisterFormat for a format outside
//   the engine libraries.
// The program's table, the options' types and their defaults, the Archive
// Types page, the associations and their MIME types follow from the rows.
VESKZIPCORE_API void AppendCoreFormats(std::vector<ARCHIVEFORMAT>& formats);
