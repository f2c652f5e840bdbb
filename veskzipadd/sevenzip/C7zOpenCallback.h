#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipadd/sevenzip/ComObject.h"

#include <string>

namespace SevenZip {

// The callback of an archive open: progress (ignored) and the password the
// library asks for when the headers are encrypted. A password given before
// the open is handed over as it is; otherwise the engine host's "Enter
// Password" is asked once, and Cancel stops the open. The password is wiped
// when the callback goes.
class C7zOpenCallback : public CComObject
{
public:
    // Made with count 0: hold it in a CComPtr at once (Create does).
    static CComPtr<IArchiveOpenCallback> Create(bool usePassword, const CString& password);
    // The object behind an interface that Create handed out.
    static C7zOpenCallback* From(IArchiveOpenCallback* callback)
    {
        return OwnerOf<C7zOpenCallback>(callback);
    }

    // A password is known (given, or typed and confirmed).
    bool IsPasswordDefined() const { return m_bPasswordDefined != 0; }
    // The password known (the given one or the one typed).
    CString GetPassword() const { return CString(m_password); }
    // The user cancelled the password question.
    bool WasPasswordCancelled() const { return m_bPasswordCancelled; }
    // How often the library asked for the password.
    int GetPasswordRequests() const { return m_nPasswordRequests; }
    // The password came from the user's answer, not from the caller.
    bool WasPasswordTyped() const { return m_bPasswordTyped; }
    // The archive the password question names.
    void SetArchivePath(const CString& path) { m_strArchivePath = path; }

    HRESULT CryptoGetTextPassword(BSTR* password);

protected:
    C7zOpenCallback(bool usePassword, const CString& password);
    ~C7zOpenCallback() override;
    void* FindInterface(const GUID& iid) override;

    TComSlot<IArchiveOpenCallback> m_openCallback;
    TComSlot<ICryptoGetTextPassword> m_getPassword;
    BYTE m_bPasswordDefined = 0;
    std::wstring m_password; // handed to the library
    CString m_strPassword;   // typed in the dialog (empty otherwise)
    bool m_bPasswordCancelled = false;
    bool m_bPasswordTyped = false;
    int m_nPasswordRequests = 0;
    CString m_strArchivePath;
};

} // namespace SevenZip
