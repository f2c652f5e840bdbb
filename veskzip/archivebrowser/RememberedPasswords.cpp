#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/app/VeskZipApp.h"

// Beside the format table, not in it: the lists belong to the program's application object.
CStringArray* GetRememberedPasswords(const ARCHIVEFORMAT& format)
{
    CVeskZipApp* app = GetVeskZipApp();
    if (!app || !(format.dwAbilities & ARCHIVE_CAN_PASSWORD))
        return nullptr;
    return &app->GetPasswordList(format.strPasswordList.IsEmpty() ? format.strName : format.strPasswordList);
}
