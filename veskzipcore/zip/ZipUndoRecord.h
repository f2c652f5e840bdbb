#pragma once

// The undo record of an in-place change of a ZIP archive. Before the writer
// overwrites the central directory with new entries, it copies what stands
// from there to the end of the file (the directory, the end records and the
// comment) into a record beside the archive, with the file's size and
// identity, and flushes it. Once the new directory and end records are
// written and flushed, the record is removed. A record found later means the
// change was cut off (killed, power lost, disk full): putting the old bytes
// back and cutting the file to its old size gives the last complete archive.
// Internal to libveskzipcore.

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"

enum class ZIPUNDORESULT {
    None,     // no record (or a record never completed: the archive was not touched yet)
    Restored, // the archive was put back and the record removed
    Failed,   // the archive could not be put back; the record stays for the next try
};

// ".~" + the archive's name + ".vesk-undo", in the archive's folder.
CString GetZipUndoRecordPath(const CString& archivePath);

// Writes and flushes the record of archive (open, locked) for a change that
// will write from tailStart on; an older record is replaced.
bool WriteZipUndoRecord(const CString& archivePath, CFileHandle& archive, QWORD tailStart);

// Removes the record (after the change was written and flushed).
bool RemoveZipUndoRecord(const CString& archivePath);

// Puts the archive back from its record. archive is open for reading and
// writing and locked by the caller.
ZIPUNDORESULT RestoreZipFromUndoRecord(const CString& archivePath, CFileHandle& archive);

// The same for a caller that holds no descriptor: when a record exists, opens
// the archive for writing, takes the lock without waiting (a live writer
// holding it keeps its record) and restores.
ZIPUNDORESULT RestoreZipArchiveIfInterrupted(const CString& archivePath);
