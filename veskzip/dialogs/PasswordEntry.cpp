/*
 * Switches a text control between plain and masked display by calling GTK functions found at run
 * time. Both public functions fetch the same table of pointers from Entry and do nothing useful
 * unless all four are present and the control has a handle.
 */
#include "veskzip/dialogs/PasswordEntry.h"

#include <dlfcn.h>
#include <wx/textctrl.h>

namespace {

struct ENTRYCALLS
{
    void (*setVisibility)(void* entry, int visible) = nullptr;
    int (*getVisibility)(void* entry) = nullptr;
    void (*setInvisibleChar)(void* entry, unsigned ch) = nullptr;
    unsigned (*getInvisibleChar)(void* entry) = nullptr;
    bool IsUsable() const { return setVisibility && getVisibility && setInvisibleChar && getInvisibleChar; }
};

// The lookup runs once, on first use. dlsym returns null for a name it does not find, which
// IsUsable then reports.
const ENTRYCALLS& Entry()
{
    static const ENTRYCALLS calls = [] {
        ENTRYCALLS c;
        c.setVisibility = reinterpret_cast<void (*)(void*, int)>(dlsym(RTLD_DEFAULT, "gtk_entry_set_visibility"));
        c.getVisibility = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_entry_get_visibility"));
        c.setInvisibleChar =
            reinterpret_cast<void (*)(void*, unsigned)>(dlsym(RTLD_DEFAULT, "gtk_entry_set_invisible_char"));
        c.getInvisibleChar = reinterpret_cast<unsigned (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_entry_get_invisible_char"));
        return c;
    }();
    return calls;
}

constexpr unsigned kBlackCircle = 0x25CF;

} // namespace

void SetPasswordShown(wxTextCtrl* field, bool bShown)
{
    const ENTRYCALLS& gtk = Entry();
    void* entry = field ? field->GetHandle() : nullptr;
    if (!gtk.IsUsable() || !entry)
        return;
    // The mask character is set before the text is hidden, so the field does not first appear with
    // another one.
    if (!bShown)
        gtk.setInvisibleChar(entry, kBlackCircle);
    gtk.setVisibility(entry, bShown ? 1 : 0);
    field->Refresh();
}

wchar_t GetPasswordMaskChar(const wxTextCtrl* field)
{
    const ENTRYCALLS& gtk = Entry();
    void* entry = field ? field->GetHandle() : nullptr;
    // The result is also 0 when the field or the GTK calls are unavailable.
    if (!gtk.IsUsable() || !entry || gtk.getVisibility(entry))
        return 0;
    return static_cast<wchar_t>(gtk.getInvisibleChar(entry));
}
