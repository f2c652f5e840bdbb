/*
 * Serves the library while an archive is opened, ignoring progress and supplying a password when
 * the headers need one. CryptoGetTextPassword uses the password given at creation or asks through
 * the engine host, then keeps the answer for later requests. The caller reads the outcome from the
 * object afterwards, and SetArchivePath must come before the open for the question to name the
 * archive.
 */
#include "veskzipadd/sevenzip/C7zOpenCallback.h"

#include "platform/EngineHost.h"
#include "veskzipadd/common/CAddReaderBase.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"


namespace SevenZip {

namespace {

const IArchiveOpenCallbackVtbl kOpenCallbackVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(IArchiveOpenCallback),
    [](IArchiveOpenCallback*, const std::uint64_t*, const std::uint64_t*) { return S_OK; },
    [](IArchiveOpenCallback*, const std::uint64_t*, const std::uint64_t*) { return S_OK; },
};

const ICryptoGetTextPasswordVtbl kGetPasswordVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(ICryptoGetTextPassword),
    [](ICryptoGetTextPassword* self, BSTR* password) {
        return OwnerOf<C7zOpenCallback>(self)->CryptoGetTextPassword(password);
    },
};

} // namespace

C7zOpenCallback::C7zOpenCallback(bool usePassword, const CString& password)
{
    Bind(m_openCallback, kOpenCallbackVtbl);
    Bind(m_getPassword, kGetPasswordVtbl);
    // The flag decides, not the text: an empty password passed with usePassword set is handed over
    // without a question.
    if (usePassword) {
        m_bPasswordDefined = 1;
        m_password = password.str();
    }
}

C7zOpenCallback::~C7zOpenCallback()
{
    // The typed password is held in two members, so both are wiped.
    WipeString(m_password);
    WipeString(m_strPassword);
}

CComPtr<IArchiveOpenCallback> C7zOpenCallback::Create(bool usePassword, const CString& password)
{
    auto* callback = new C7zOpenCallback(usePassword, password);
    return CComPtr<IArchiveOpenCallback>::AddRefOf(&callback->m_openCallback);
}

void* C7zOpenCallback::FindInterface(const GUID& iid)
{
    if (iid == IID_IUnknown || iid == IID_ICryptoGetTextPassword)
        return static_cast<ICryptoGetTextPassword*>(&m_getPassword);
    if (iid == IID_IArchiveOpenCallback)
        return static_cast<IArchiveOpenCallback*>(&m_openCallback);
    return nullptr;
}

HRESULT C7zOpenCallback::CryptoGetTextPassword(BSTR* password)
{
    if (!password)
        return E_INVALIDARG;
    *password = nullptr;
    // Counted before any outcome, so requests met by a known password or ended by Cancel are
    // included.
    ++m_nPasswordRequests;
    if (!m_bPasswordDefined) {
        CString typed;
        if (GetEngineHost().AskArchivePassword(typed, m_strArchivePath) != PASSWORD_OK) {
            WipeString(typed);
            m_bPasswordCancelled = true;
            return E_ABORT;
        }
        m_strPassword = typed;
        WipeString(m_password);
        m_password = typed.str();
        WipeString(typed);
        // Later requests in the same open now skip the question and reuse m_password.
        m_bPasswordDefined = 1;
        m_bPasswordTyped = true;
    }
    const CLibrary* library = CLibrary::Get();
    *password = library ? library->AllocString(m_password.c_str()) : nullptr;
    return *password ? S_OK : E_OUTOFMEMORY;
}

} // namespace SevenZip
