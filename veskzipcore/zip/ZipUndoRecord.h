#pragma once

// The undo record of an in-place change of a ZIP archive. Before the writer
// overwrites the central directory with new entries, it copies what stands
// from there to the end of the file (the directory, the end records and the
// comment) into a record beside the archive, with the file's size and
// identity, and flushes it. Once the new directory and end records are
// written and flushed, the record is removed. A record found later means the
// change was cut off (killed, power lost, disk full): putting the old bytes
// back and cutting the file to its old size gives the last complete archive.
//
// A record is used only when this account wrote it: a regular file (not a
// link, not a folder) beside the archive, owned by the effective user and by
// the archive's owner, mode 0600, with one name. Anything else at the
// record's name (a file another account planted in a shared folder) is left
// alone and refuses the open with a text that names it, so that nothing is
// ever written to the archive from it. Internal to libveskzipcore.

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"

enum class ZIPUNDORESULT {
    None,     // no record (or a record never completed: the archive was not touched yet)
    Restored, // the archive was put back and the record removed
    Failed,   // the archive could not be put back; the record stays for the next try
    Refused,  // what stands at the record's name is not this account's record: left alone
};

// ".~" + the archive's name + ".vesk-undo", in the archive's folder.
CString GetZipUndoRecordPath(const CString& archivePath);

// Whether anything (a dangling link too) stands at the record's name.
bool ZipUndoRecordExists(const CString& archivePath);

// Whether what stands at the record's name may be used as this account's
// record for archive (open); false with the detailed text that names the
// record and says why not.
bool IsZipUndoRecordOurs(const CString& archivePath, const CFileHandle& archive, CString& refusal);

// Writes and flushes the record of archive (open, locked) for a change that
// will write from tailStart on, created anew (mode 0600, never through a
// link); an older record of ours is replaced. False: refusal names what
// stands at the record's name when it is not ours, else stays empty (the
// record could not be written).
bool WriteZipUndoRecord(const CString& archivePath, CFileHandle& archive, QWORD tailStart, CString& refusal);

// Removes the record (after the change was written and flushed); only a
// file of ours is removed.
bool RemoveZipUndoRecord(const CString& archivePath);

// Puts the archive back from its record. archive is open for reading and
// writing and locked by the caller. Refused (with refusal, when given)
// leaves the archive and whatever stands at the record's name untouched.
ZIPUNDORESULT RestoreZipFromUndoRecord(const CString& archivePath, CFileHandle& archive, CString* refusal = nullptr);

// The same for a caller that holds no descriptor: when a record exists, opens
// the archive for writing, takes the lock without waiting (a live writer
// holding it keeps its record) and restores.
ZIPUNDORESULT RestoreZipArchiveIfInterrupted(const CString& archivePath, CString* refusal = nullptr);
