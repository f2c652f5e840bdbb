/*
 * Exercises the objects handed to the 7z library, calling them through their function tables as
 * the library does. The file streams are checked for positions, sizes and error codes, the open
 * callback for finding further volumes, and the text conversion for surrogate pairs. Each test
 * works on its own scratch files. The volume test needs the library loaded, because its property
 * values are built on it.
 */
#include "support/TestSupport.h"
#include "veskzipadd/sevenzip/C7zmvOpenCallback.h"
#include "veskzipadd/sevenzip/FileInStream.h"
#include "veskzipadd/sevenzip/FileOutStream.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace SevenZip;

namespace {

// Reads from the current position to the end. The end is S_OK with zero bytes, not an error. A
// buffer of 700 takes 3000 bytes in several pieces and leaves a short one at the end.
std::string ReadAll(IInStream* stream)
{
    std::string out;
    char buffer[700];
    for (;;) {
        std::uint32_t got = 0;
        EXPECT_EQ(stream->lpVtbl->Read(stream, buffer, sizeof buffer, &got), S_OK);
        if (got == 0)
            return out;
        out.append(buffer, got);
    }
}

} // namespace

TEST(SevenZipObjects, FileStreamReadsSeeksAndTellsItsSize)
{
    CScratchFolder folder;
    const std::string data = RandomBytes(3000, 9);
    const CString path = folder.WriteFile(L"data.bin", data);
    int error = 0;
    CComPtr<IInStream> stream = CFileInStream::Open(path, error);
    ASSERT_TRUE(stream);
    EXPECT_EQ(ReadAll(stream.Get()), data);

    // Starts at a value that no seek here returns, so the check shows that Seek wrote it: 3000 -
    // 100 = 2900.
    std::uint64_t position = 1;
    EXPECT_EQ(stream->lpVtbl->Seek(stream.Get(), -100, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 2900u);
    EXPECT_EQ(ReadAll(stream.Get()), data.substr(2900));
    EXPECT_EQ(stream->lpVtbl->Seek(stream.Get(), -1, STREAM_SEEK_SET, &position), E_NEGATIVE_SEEK);
    // 7 is none of the three seek origins.
    EXPECT_EQ(stream->lpVtbl->Seek(stream.Get(), 10, 7, &position), E_INVALIDARG);
    // Past the end reads nothing.
    EXPECT_EQ(stream->lpVtbl->Seek(stream.Get(), 5000, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(ReadAll(stream.Get()), "");

    CComPtr<IStreamGetSize> size = stream.Query<IStreamGetSize>(IID_IStreamGetSize);
    ASSERT_TRUE(size);
    std::uint64_t length = 0;
    EXPECT_EQ(size->lpVtbl->GetSize(size.Get(), &length), S_OK);
    EXPECT_EQ(length, 3000u);
    // Asking for an interface the object lacks gives an empty pointer.
    EXPECT_FALSE(stream.Query<IInArchive>(IID_IInArchive));

    EXPECT_FALSE(CFileInStream::Open(folder / L"missing", error));
    EXPECT_EQ(error, ENOENT);
    // A folder is refused with an error of its own, although the path exists.
    EXPECT_FALSE(CFileInStream::Open(folder.Path(), error));
    EXPECT_EQ(error, EISDIR);
}

TEST(SevenZipObjects, VolumeCallbackFindsVolumesBesideTheFirst)
{
    ASSERT_NE(CLibrary::Get(), nullptr) << CLibrary::GetLoadError().ToUtf8();
    CScratchFolder folder;
    folder.WriteFile(L"v.7z.001", "first");
    folder.WriteFile(L"v.7z.002", "second volume");
    // A folder bearing the name of the third volume must not be taken for a volume.
    ASSERT_EQ(::mkdir((folder / L"v.7z.003").ToUtf8().c_str(), 0755), 0);
    CComPtr<IArchiveOpenCallback> open = C7zmvOpenCallback::Create(false, CString(), folder.Path() + L"/");
    C7zmvOpenCallback* callback = C7zmvOpenCallback::From(open.Get());
    CComPtr<IArchiveOpenVolumeCallback> volumes =
        open.Query<IArchiveOpenVolumeCallback>(IID_IArchiveOpenVolumeCallback);
    ASSERT_TRUE(volumes);
    EXPECT_TRUE(open.Query<ICryptoGetTextPassword>(IID_ICryptoGetTextPassword));
    EXPECT_FALSE(open.Query<IInArchive>(IID_IInArchive));

    // FindVolume makes the file the current volume, and GetProperty answers for that one: its name
    // and its size, 5 bytes for "first".
    ASSERT_TRUE(callback->FindVolume(L"v.7z.001"));
    CPropVariant name(*CLibrary::Get());
    EXPECT_EQ(volumes->lpVtbl->GetProperty(volumes.Get(), kpidName, &name), S_OK);
    EXPECT_EQ(name.GetString(), L"v.7z.001");
    CPropVariant size(*CLibrary::Get());
    std::uint64_t bytes = 0;
    EXPECT_EQ(volumes->lpVtbl->GetProperty(volumes.Get(), kpidSize, &size), S_OK);
    EXPECT_TRUE(size.GetUInt64(bytes));
    EXPECT_EQ(bytes, 5u);
    // A property the callback does not serve is left empty and still reported as S_OK.
    CPropVariant other(*CLibrary::Get());
    EXPECT_EQ(volumes->lpVtbl->GetProperty(volumes.Get(), kpidMethod, &other), S_OK);
    EXPECT_TRUE(other.IsEmpty());

    IInStream* raw = nullptr;
    ASSERT_EQ(volumes->lpVtbl->GetStream(volumes.Get(), L"v.7z.002", &raw), S_OK);
    // By COM rules the caller owns the reference GetStream returned, so it goes into a smart
    // pointer.
    CComPtr<IInStream> second;
    *second.Receive() = raw;
    EXPECT_EQ(ReadAll(second.Get()), "second volume");
    // The volume found last answers the properties now.
    CPropVariant secondName(*CLibrary::Get());
    volumes->lpVtbl->GetProperty(volumes.Get(), kpidName, &secondName);
    EXPECT_EQ(secondName.GetString(), L"v.7z.002");

    for (const wchar_t* missing : {L"v.7z.003", L"v.7z.004"}) {
        // raw starts as a non-null value that must not be followed, which proves that GetStream
        // itself sets it to null. A missing volume is answered with S_FALSE, which COM counts as
        // success, so the library can tell it from an error.
        raw = reinterpret_cast<IInStream*>(&raw);
        EXPECT_EQ(volumes->lpVtbl->GetStream(volumes.Get(), missing, &raw), S_FALSE);
        EXPECT_EQ(raw, nullptr);
    }
}

TEST(SevenZipObjects, FileOutStreamWritesSeeksTruncatesAndLetsTheHookStop)
{
    CScratchFolder folder;
    const CString path = folder / L"out.bin";
    CFileHandle file;
    ASSERT_TRUE(file.Open(path, CFileHandle::modeWrite | CFileHandle::modeCreate | CFileHandle::modeExclusive));
    std::vector<std::uint64_t> told;
    HRESULT answer = S_OK;
    // The hook captures answer by reference, so changing the variable later changes what the next
    // Write returns.
    CComPtr<IOutStream> stream = CFileOutStream::Create(file, [&](std::uint64_t written) {
        told.push_back(written);
        return answer;
    });
    IOutStream* out = stream.Get();
    // The library may ask for the sequential interface only.
    EXPECT_TRUE(stream.Query<ISequentialOutStream>(IID_ISequentialOutStream));
    EXPECT_FALSE(stream.Query<IInStream>(IID_IInStream));

    std::uint32_t done = 0;
    EXPECT_EQ(out->lpVtbl->Write(out, "hello world", 11, &done), S_OK);
    EXPECT_EQ(done, 11u);
    std::uint64_t position = 0;
    // The W replaces a byte inside the file, giving "hello World".
    EXPECT_EQ(out->lpVtbl->Seek(out, 6, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(out->lpVtbl->Write(out, "W", 1, &done), S_OK);
    EXPECT_EQ(out->lpVtbl->Seek(out, -1, STREAM_SEEK_SET, &position), E_NEGATIVE_SEEK);
    // Cutting to 8 bytes leaves "hello Wo". The position stays at 7, just after the W, and the
    // refused seek before it did not move it either.
    EXPECT_EQ(out->lpVtbl->SetSize(out, 8), S_OK);
    EXPECT_EQ(CFileOutStream::From(out)->GetSize(), 8u);
    // The second write reports 11 again and not 12, because overwriting did not make the file
    // longer. SetSize does not call the hook.
    EXPECT_EQ(told, (std::vector<std::uint64_t>{11, 11}));

    answer = E_ABORT;
    EXPECT_EQ(out->lpVtbl->Write(out, "!", 1, &done), E_ABORT); // written, then stopped
    EXPECT_EQ(done, 1u);
    EXPECT_TRUE(CFileOutStream::From(out)->File().Close());
    // The "!" went to position 7 and replaced the "o".
    EXPECT_EQ(CScratchFolder::ReadFile(path), "hello W!"); // at the position, not the end
    EXPECT_EQ(out->lpVtbl->Write(out, "x", 1, &done), E_FAIL); // closed
}

TEST(SevenZipObjects, LibraryTextCombinesAndSplitsSurrogatePairs)
{
    // wchar_t has 32 bits here, but the library keeps one UTF-16 unit in each. The pair D83D DC4B
    // combines as 0x10000 + (0x3D << 10) + 0x4B = 0x1F44B. A surrogate without its partner becomes
    // U+FFFD, and the characters around it are kept.
    const struct
    {
        const char* what;
        std::wstring library; // UTF-16 units, one per wchar_t
        std::wstring ours;
    } cases[] = {
        {"plain", L"plain.txt", L"plain.txt"},
        {"pairs", {0xD83D, 0xDC4B, 0xD83C, 0xDF0E, L'.', L't'}, L"\U0001F44B\U0001F30E.t"},
        {"mathematical S", {0xD835, 0xDCAE}, L"\U0001D4AE"},
        {"lone high", {L'a', 0xD83D, L'b'}, L"a\uFFFDb"},
        {"high at the end", {L'a', 0xD83D}, L"a\uFFFD"},
        {"lone low", {0xDC4B, L'c'}, L"\uFFFDc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(FromLibraryText(c.library.c_str()).str() == c.ours);
        // The way back is checked only without U+FFFD, since the replacement no longer tells which
        // surrogate stood there.
        if (c.ours.find(0xFFFD) == std::wstring::npos) {
            EXPECT_TRUE(ToLibraryText(c.ours) == c.library);
        }
    }
}
