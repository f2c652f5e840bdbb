#include "veskzipadd/sevenzip/C7zUnpacker.h"

#include "veskzipadd/sevenzip/C7zmvOpenCallback.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"

using namespace SevenZip;

namespace {

// Whether the stream begins with a ZIP archive's first record (a local
// header, or the end record of an archive without entries); the stream is
// left at its start.
bool BeginsWithZip(IInStream* stream)
{
    unsigned char head[4] = {};
    std::uint32_t got = 0;
    const bool read = stream->lpVtbl->Seek(stream, 0, STREAM_SEEK_SET, nullptr) == S_OK &&
                      stream->lpVtbl->Read(stream, head, sizeof head, &got) == S_OK && got == sizeof head;
    stream->lpVtbl->Seek(stream, 0, STREAM_SEEK_SET, nullptr);
    return read && head[0] == 'P' && head[1] == 'K' && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

} // namespace

bool C7zUnpacker::OpenMultiVolumeArchive(const CString& firstVolume)
{
    return OpenAskingAgain(firstVolume, [this, &firstVolume] { return OpenMultiVolumeArchiveOnce(firstVolume); });
}

bool C7zUnpacker::OpenMultiVolumeArchiveOnce(const CString& firstVolume)
{
    CComPtr<IInArchive> archive;
    *archive.Receive() = BeginOpen();
    if (!archive)
        return false;
    CComPtr<IInArchive> split;
    *split.Receive() = CreateHandler(CLSID_FormatSplit);
    if (!split)
        return false;

    const int slash = firstVolume.ReverseFind(L'/');
    const CString folder = slash < 0 ? CString() : firstVolume.Left(slash + 1);
    const CString name = slash < 0 ? firstVolume : firstVolume.Mid(slash + 1);
    CComPtr<IArchiveOpenCallback> callback =
        C7zmvOpenCallback::Create(m_bUsePassword != 0, m_strPassword, folder);
    C7zOpenCallback::From(callback.Get())->SetArchivePath(firstVolume);
    if (!C7zmvOpenCallback::From(callback.Get())->FindVolume(name)) {
        SetDetailedError(L"(The first volume does not exist.)");
        return false;
    }
    CComPtr<IInStream> first;
    *first.Receive() = OpenFileStream(firstVolume);
    if (!first)
        return false;

    // The split handler asks the callback for the following volumes and
    // gives one stream over all of them.
    CComPtr<IInStream> joined;
    const HRESULT splitResult = split->lpVtbl->Open(split.Get(), first.Get(), nullptr, callback.Get());
    const CString& refusal = C7zmvOpenCallback::From(callback.Get())->GetRefusal();
    if (!refusal.IsEmpty()) {
        split->lpVtbl->Close(split.Get());
        SetDetailedError(refusal);
        return false;
    }
    if (splitResult == S_OK) {
        CComPtr<IInArchiveGetStream> getStream = split.Query<IInArchiveGetStream>(IID_IInArchiveGetStream);
        CComPtr<ISequentialInStream> sequential;
        if (getStream && getStream->lpVtbl->GetStream(getStream.Get(), 0, sequential.Receive()) == S_OK)
            joined = sequential.Query<IInStream>(IID_IInStream);
        if (!joined) {
            split->lpVtbl->Close(split.Get());
            SetDetailedError(L"(The volumes cannot be joined.)");
            return false;
        }
    } else {
        // A lone first volume with nothing to join: the file itself.
        split->lpVtbl->Close(split.Get());
        joined = first;
    }
    // Numbered volumes are cuts of any file: a ZIP archive cut so
    // (name.zip.001, name.zip.002, ...) joins into a ZIP archive, which the
    // library's ZIP handler reads.
    if (BeginsWithZip(joined.Get())) {
        *archive.Receive() = CreateHandler(CLSID_FormatZip);
        if (!archive)
            return false;
    }
    // The joined stream holds the volumes itself: the split handler may go.
    if (OpenStream(archive.Get(), joined.Get(), callback.Get()))
        return true;
    // A set that ends where a folder bears the next volume's name.
    const CString& folderVolume = C7zmvOpenCallback::From(callback.Get())->GetFolderVolumeText();
    if (!folderVolume.IsEmpty() && !m_bPasswordCancelled)
        SetDetailedError(folderVolume);
    return false;
}
