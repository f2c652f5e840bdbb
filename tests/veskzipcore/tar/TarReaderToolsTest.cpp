// The tar reader against archives of GNU tar and python3's tarfile: listing
// equals `tar tf`/`tar tvf`, extraction equals `tar xf`, the replace rule,
// interruption, hostile names and a truncated member.
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int RunIn(const CString& folder, std::vector<std::string> argv, std::string* output = nullptr)
{
    std::string out;
    int rc = RunCommandIn(folder, std::move(argv), &out);
    if (rc != 0)
        ADD_FAILURE() << out;
    if (output)
        *output = out;
    return rc;
}

std::vector<TARFILEFULLINFO> Walk(CTarUnpacker& reader)
{
    std::vector<TARFILEFULLINFO> entries;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        TARFILEFULLINFO record;
        if (!reader.GetFileFullInfo(record))
            break;
        entries.push_back(record);
    }
    return entries;
}

// Every item below a folder by its relative path.
std::map<std::string, FOLDERITEM> Tree(const CString& root)
{
    std::map<std::string, FOLDERITEM> items;
    WalkFolder(root, [&](const CString& path, const FOLDERITEM& item) {
        items[path.Mid(root.GetLength() + 1).ToUtf8()] = item;
        return true;
    });
    return items;
}

std::string LinkText(const CString& path)
{
    char text[4096];
    const ssize_t length = ::readlink(path.ToUtf8().c_str(), text, sizeof text);
    return length < 0 ? std::string("(no link)") : std::string(text, static_cast<std::size_t>(length));
}

// Ours equals what `tar xf` made: the same items; regular files (hard links
// too) with the same bytes, permission bits and modification time; folders
// as folders; symbolic links as links with the same text; FIFOs as empty files.
void ExpectSameTree(const CString& expected, const CString& ours)
{
    const auto want = Tree(expected);
    const auto got = Tree(ours);
    EXPECT_EQ(want.size(), got.size());
    for (const auto& [path, item] : want) {
        SCOPED_TRACE(path);
        auto it = got.find(path);
        ASSERT_NE(it, got.end()) << "missing";
        const CString a = JoinPath(expected, CString::FromUtf8(path));
        const CString b = JoinPath(ours, CString::FromUtf8(path));
        if (item.bIsFolder) {
            EXPECT_TRUE(it->second.bIsFolder);
        } else if (item.bIsLink) {
            EXPECT_TRUE(it->second.bIsLink);
            EXPECT_EQ(LinkText(a), LinkText(b));
        } else if (item.bIsRegular) {
            EXPECT_TRUE(it->second.bIsRegular);
            EXPECT_EQ(CScratchFolder::ReadFile(a), CScratchFolder::ReadFile(b));
            EXPECT_EQ(GetFileStatus(a).nModified, GetFileStatus(b).nModified);
            EXPECT_EQ(GetFileStatus(a).mode & 0777, GetFileStatus(b).mode & 0777);
        } else {
            EXPECT_TRUE(it->second.bIsRegular && !it->second.bIsLink);
            EXPECT_EQ(GetFileStatus(b).qwSize, 0u);
        }
    }
}

// Progress window that posts a stop while the named file is being written.
class CStoppingProgress : public CWnd
{
public:
    CString stopAt;
    bool posted = false;
    std::vector<std::pair<WPARAM, bool>> seen; // percent, with a name
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_UNPACK_PROGRESS)
            return 0;
        seen.emplace_back(wParam, lParam != 0);
        if (lParam && !posted && CString(reinterpret_cast<const wchar_t*>(lParam)) == stopAt) {
            posted = true;
            PostMessage(WM_UNPACK_STOP);
        }
        return 0;
    }
};

class TarTools : public ::testing::Test
{
protected:
    // The GNU tar source tree: a 700-character path, a symbolic link, a hard
    // link, a FIFO, modes 4755, 1777 and 2644, an empty folder, a non-ASCII
    // name and data over several blocks.
    // The 700-character path is listed under its first 512 bytes, so only
    // the listing gets it.
    void MakeGnuSource(bool withDeepPath)
    {
        std::string deep;
        for (int i = 0; i < 7; ++i)
            deep += std::string(99, static_cast<char>('a' + i)) + "/";
        deep += "end.txt";
        m_deep = deep;
        if (withDeepPath)
            m_scratch.WriteFile(L"src/" + CString::FromUtf8(deep), "deep");
        m_scratch.WriteFile(L"src/docs/big.bin", RandomBytes(600000, 3));
        m_scratch.WriteFile(L"src/docs/sub/small.txt", "small");
        m_scratch.WriteFile(L"src/na\u00efve gr\u00fc\u00dfe.txt", "utf-8 name");
        const std::pair<const wchar_t*, mode_t> modes[] = {
            {L"src/suid.bin", 04755}, {L"src/sticky.bin", 01777}, {L"src/sgid.txt", 02644}};
        for (const auto& [name, mode] : modes) {
            CString path = m_scratch.WriteFile(name, "mode");
            EXPECT_EQ(::chmod(path.ToUtf8().c_str(), mode), 0);
        }
        CreateDirectoryW(m_scratch / L"src/empty");
        EXPECT_EQ(::symlink("target/of/link", (m_scratch / L"src/link.txt").ToUtf8().c_str()), 0);
        EXPECT_EQ(::link((m_scratch / L"src/sgid.txt").ToUtf8().c_str(), (m_scratch / L"src/hard.txt").ToUtf8().c_str()),
                  0);
        EXPECT_EQ(::mkfifo((m_scratch / L"src/pipe").ToUtf8().c_str(), 0644), 0);
    }

    CScratchFolder m_scratch;
    CScopedHost m_host;
    std::string m_deep;
};

} // namespace

TEST_F(TarTools, ListingEqualsTarTfAndTvf)
{
    MakeGnuSource(true);
    ASSERT_EQ(RunIn(m_scratch / L"src", {"tar", "cf", "../gnu.tar", "--owner=alice:1000", "--group=staff:50", "."}), 0);
    // python3 tarfile: pax (150-character and non-ASCII names, a global
    // header) and ustar (a path split into prefix and name).
    const std::string py =
        "import tarfile,io,sys\n"
        "long='p'*60+'/'+'q'*60+'/'+'r'*25+'.txt'\n"
        "for fmt,name,extra in ((tarfile.PAX_FORMAT,'pax.tar',{'comment':'global'}),(tarfile.USTAR_FORMAT,'ustar.tar',{})):\n"
        "  with tarfile.open(name,'w',format=fmt,pax_headers=extra) as t:\n"
        "    for n,d in ((long,b'long'),('dir/caf\\u00e9 \\u4e2d.txt' if fmt==tarfile.PAX_FORMAT else 'dir/plain.txt',b'x'*70000)):\n"
        "      i=tarfile.TarInfo(n); i.size=len(d); i.mtime=1700000000; i.mode=0o640; i.uname='bob'; i.gname='users'\n"
        "      t.addfile(i,io.BytesIO(d))\n"
        "    i=tarfile.TarInfo('dir/sub'); i.type=tarfile.DIRTYPE; i.mode=0o755; t.addfile(i)\n"
        "    i=tarfile.TarInfo('dir/sl'); i.uname='bob'; i.gname='users'; i.type=tarfile.SYMTYPE; i.linkname='../'+long if fmt==tarfile.PAX_FORMAT else 'plain.txt'; t.addfile(i)\n";
    ASSERT_EQ(RunIn(m_scratch.Path(), {"python3", "-c", py}), 0);

    const std::regex line(R"(^(\S+) (\S+) +(\S+) (\S+) (\S+) (.*)$)");
    for (const wchar_t* name : {L"gnu.tar", L"pax.tar", L"ustar.tar"}) {
        SCOPED_TRACE(CString(name).ToUtf8());
        std::string tf, tvf;
        ASSERT_EQ(RunIn(m_scratch.Path(), {"tar", "tf", CString(name).ToUtf8(), "--quoting-style=literal"}, &tf), 0);
        ASSERT_EQ(RunIn(m_scratch.Path(), {"tar", "tvf", CString(name).ToUtf8(), "--quoting-style=literal"}, &tvf),
                  0);
        const auto names = SplitLines(tf);
        const auto details = SplitLines(tvf);
        CTarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(m_scratch / name));
        const auto entries = Walk(reader);
        ASSERT_EQ(entries.size(), names.size());
        ASSERT_EQ(details.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const TARFILEFULLINFO& e = entries[i];
            SCOPED_TRACE(names[i]);
            // A path over 512 bytes is cut there; a folder's keeps its "/".
            const std::string want = names[i].size() <= 512 ? names[i]
                                                            : names[i].substr(0, 512) + (e.bIsFolder ? "/" : "");
            EXPECT_EQ(e.strPath.ToUtf8(), want);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(details[i], m, line));
            if (e.bIsFolder) {
                EXPECT_EQ(m[1].str()[0], 'd');
                continue;
            }
            EXPECT_EQ(e.strMode.Mid(1).ToUtf8(), m[1].str().substr(1));
            EXPECT_EQ((e.strUser + L"/" + e.strGroup).ToUtf8(), m[2].str());
            EXPECT_EQ(std::to_string(e.qwSize), m[3].str());
            if (e.chTypeFlag == '2') {
                EXPECT_EQ(m[6].str(), names[i] + " -> " + e.strLink.ToUtf8());
            } else if (e.chTypeFlag == '1') {
                EXPECT_EQ(m[6].str(), names[i] + " link to " + e.strLink.ToUtf8());
            }
        }
    }

    // The GNU archive's particulars, and the information texts.
    CTarUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"gnu.tar"));
    TARFILEFULLINFO record;
    ASSERT_TRUE(reader.LocateFile(L"./SGID.TXT"));
    ASSERT_TRUE(reader.GetFileFullInfo(record));
    EXPECT_EQ(record.strMode.Mid(1), L"rw-r-Sr--");
    EXPECT_TRUE(reader.LocateFile(CString::FromUtf8("./" + m_deep.substr(0, 510))));
    EXPECT_TRUE(reader.IsFolder(L"./docs"));
    EXPECT_FALSE(reader.IsFolder(L"./doc"));
    EXPECT_FALSE(reader.IsFolder(L"./DOCS")); // case counts
    EXPECT_EQ(reader.GetFolderOutputInfo(L"./docs"), L"Files - 2, Folders - 1, Size - 600 005 bytes, Packed - 600 576 bytes");
    const CString link = reader.GetFileOutputInfo(L"./link.txt");
    EXPECT_NE(link.Find(L", Mode - 0rwxrwxrwx, User - alice, Group - staff, Link - target/of/link"), -1)
        << link.ToUtf8();
    EXPECT_TRUE(reader.GetFileOutputInfo(L"./nothing").IsEmpty());
    const CString archive = reader.GetArchiveOutputInfo();
    // "." and the deep path's folders up to its cut count as folders.
    EXPECT_EQ(archive, L"Files - 10, Folders - 10, Size - 600 031 bytes, Packed - 603 136 bytes");
}

TEST_F(TarTools, ExtractionEqualsTarXf)
{
    MakeGnuSource(false);
    ASSERT_EQ(RunIn(m_scratch / L"src", {"tar", "cf", "../gnu.tar", "."}), 0);
    ASSERT_EQ(RunIn(m_scratch / L"src", {"tar", "cf", "../named.tar", "docs", "sgid.txt", "link.txt"}), 0);
    const std::string py =
        "import tarfile\n"
        "with tarfile.open('pax.tar','w',format=tarfile.PAX_FORMAT) as t: t.add('src/docs','docs')\n";
    ASSERT_EQ(RunIn(m_scratch.Path(), {"python3", "-c", py}), 0);

    struct Case
    {
        const char* what;
        const wchar_t* archive;
        INIUNPACK ini;
        int op; // 0 archive, 1 folder, 2 file
        const wchar_t* item;
        std::vector<std::string> tarArgs;
    };
    INIUNPACK none, files, folders;
    files.bFilesWithoutPaths = 1;
    folders.bFoldersWithoutPaths = 1;
    const Case cases[] = {
        {"whole GNU archive", L"gnu.tar", none, 0, nullptr, {}},
        {"whole pax archive", L"pax.tar", none, 0, nullptr, {}},
        {"folder with paths", L"named.tar", none, 1, L"docs/sub", {"docs/sub"}},
        {"folder without paths", L"named.tar", folders, 1, L"docs/sub", {"--strip-components=1", "docs/sub"}},
        {"pax folder", L"pax.tar", folders, 1, L"docs", {"docs"}},
        {"file with paths", L"named.tar", none, 2, L"docs/sub/small.txt", {"docs/sub/small.txt"}},
        {"file without paths", L"named.tar", files, 2, L"docs/sub/small.txt",
         {"--strip-components=2", "docs/sub/small.txt"}},
        {"symbolic link", L"named.tar", none, 2, L"link.txt", {"link.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder expected, ours;
        std::vector<std::string> argv = {"tar", "xf", (m_scratch / c.archive).ToUtf8()};
        argv.insert(argv.end(), c.tarArgs.begin(), c.tarArgs.end());
        ASSERT_EQ(RunIn(expected.Path(), argv), 0);
        CTarUnpacker reader;
        reader.SetIni(c.ini);
        ASSERT_TRUE(reader.OpenArchive(m_scratch / c.archive));
        bool ok = c.op == 0 ? reader.UnpackArchive(ours.Path())
                  : c.op == 1 ? reader.UnpackFolder(c.item, ours.Path())
                              : reader.UnpackFile(c.item, ours.Path());
        EXPECT_TRUE(ok) << reader.GetDetailedErrorMessage().ToUtf8();
        ExpectSameTree(expected.Path(), ours.Path());
    }

    // Without paths every file of the archive lands in the destination.
    CTarUnpacker reader;
    INIUNPACK flat;
    flat.bArchivesWithoutPaths = 1;
    reader.SetIni(flat);
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"named.tar"));
    CScratchFolder out;
    EXPECT_TRUE(reader.UnpackArchive(out.Path()));
    std::vector<FOLDERITEM> items;
    ListFolder(out.Path(), items);
    std::vector<std::string> names;
    for (const FOLDERITEM& item : items)
        names.push_back(item.strName.ToUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "link.txt", "sgid.txt", "small.txt"}));
    EXPECT_FALSE(reader.UnpackFolder(L"nothing", out.Path())); // no entry matched
    EXPECT_EQ(reader.GetDetailedErrorMessage(), CTarUnpacker::kErrorNotFound);

    // The located entry written under the last component of the name given.
    CScratchFolder current;
    ASSERT_TRUE(reader.LocateFile(L"DOCS/sub/small.txt"));
    EXPECT_TRUE(reader.UnpackCurrentFile(L"docs/sub/small.txt", current.Path()));
    EXPECT_EQ(CScratchFolder::ReadFile(current / L"small.txt"), "small");
    EXPECT_FALSE(reader.UnpackCurrentFile(L"", current.Path()));
}

TEST_F(TarTools, ReplaceQuestionsFollowTheKindsAndAnswers)
{
    m_scratch.WriteFile(L"src/docs/a.txt", "new a");
    m_scratch.WriteFile(L"src/docs/b.txt", "new b");
    m_scratch.WriteFile(L"src/docs/c.txt", "new c");
    ASSERT_EQ(RunIn(m_scratch / L"src", {"tar", "cf", "../r.tar", "docs/a.txt", "docs/b.txt", "docs/c.txt"}), 0);
    CScratchFolder out;
    CString a = out.WriteFile(L"docs/a.txt", "old a");
    CString b = out.WriteFile(L"docs/b.txt", "old b");
    CString c = out.WriteFile(L"docs/c.txt", "old c");
    ASSERT_EQ(::chmod(a.ToUtf8().c_str(), 0444), 0);
    ASSERT_EQ(::chmod(c.ToUtf8().c_str(), 0444), 0);

    INIUNPACK ini;
    ini.bAskBeforeOverwriting = 1;
    CTarUnpacker reader;
    reader.SetIni(ini);
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"r.tar"));
    // Read-only a.txt: Yes To All (read-only c.txt is then silent); b.txt: No.
    m_host.host.replaceAnswers = {REPLACE_YESTOALL, REPLACE_NO};
    EXPECT_TRUE(reader.UnpackFolder(L"docs", out.Path())); // No is not a failure
    ASSERT_EQ(m_host.host.asked.size(), 2u);
    EXPECT_EQ(m_host.host.asked[0].replace.strMessage, L"This folder already contains a read-only file named");
    EXPECT_EQ(m_host.host.asked[0].replace.strFileName, L"'a.txt'.");
    EXPECT_EQ(m_host.host.asked[0].replace.strNewSize, L"size: 5 bytes");
    EXPECT_EQ(m_host.host.asked[1].replace.strMessage, L"This folder already contains a file named");
    EXPECT_EQ(CScratchFolder::ReadFile(a), "new a");
    EXPECT_EQ(CScratchFolder::ReadFile(b), "old b");
    EXPECT_EQ(CScratchFolder::ReadFile(c), "new c");
    INIYESTOALL answers;
    reader.GetIniYesToAll(answers);
    EXPECT_EQ(answers.bYesToAllReadOnly, 1);

    // Cancel stops the batch at the first question, with false.
    m_host.host.asked.clear();
    m_host.host.replaceAnswers = {REPLACE_CANCEL};
    reader.SetIniYesToAll(INIYESTOALL());
    EXPECT_FALSE(reader.UnpackFolder(L"docs", out.Path()));
    EXPECT_EQ(m_host.host.asked.size(), 1u);
    EXPECT_EQ(CScratchFolder::ReadFile(b), "old b");

    // A new open forgets the answers.
    reader.SetIniYesToAll(answers);
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"r.tar"));
    reader.GetIniYesToAll(answers);
    EXPECT_EQ(answers.bYesToAllReadOnly, 0);
}

TEST_F(TarTools, InterruptionLeavesNoTraceOfTheCurrentFile)
{
    m_scratch.WriteFile(L"three/a.bin", RandomBytes(1000, 1));
    m_scratch.WriteFile(L"three/b.bin", RandomBytes(1000, 2));
    m_scratch.WriteFile(L"three/c.bin", RandomBytes(3 * 262144, 3));
    m_scratch.WriteFile(L"three/d.bin", RandomBytes(1000, 4));
    ASSERT_EQ(RunIn(m_scratch.Path(), {"tar", "cf", "t.tar", "three/a.bin", "three/b.bin", "three/c.bin", "three/d.bin"}),
              0);
    CStoppingProgress progress;
    progress.stopAt = L"c.bin";
    m_host.host.boxAnswers = {IDYES};
    CTarUnpacker reader;
    reader.SetHandleDialogProgress(progress.GetSafeHwnd());
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"t.tar"));
    CScratchFolder out;
    EXPECT_FALSE(reader.UnpackFolder(L"three", out.Path()));
    ASSERT_EQ(m_host.host.asked.size(), 1u);
    EXPECT_EQ(m_host.host.asked[0].strText, L"Interrupt the unpack?");
    std::vector<FOLDERITEM> items;
    ListFolder(out / L"three", items);
    ASSERT_EQ(items.size(), 2u); // a.bin and b.bin, no trace of c.bin
    EXPECT_EQ(items[0].strName, L"a.bin");
    EXPECT_EQ(items[1].strName, L"b.bin");
    // Each entry starts at 0 with its name; every block after it is reported.
    EXPECT_EQ(progress.seen.front(), std::make_pair(WPARAM(0), true));
    EXPECT_EQ(progress.seen[1], std::make_pair(WPARAM(100), false));

    // No to the question goes on to the end.
    progress.posted = false;
    m_host.host.boxAnswers = {IDNO};
    CScratchFolder all;
    EXPECT_TRUE(reader.UnpackFolder(L"three", all.Path()));
    EXPECT_EQ(CScratchFolder::ReadFile(all / L"three/c.bin"), RandomBytes(3 * 262144, 3));
}

TEST_F(TarTools, HostileNamesAndATruncatedMemberLeaveNothingBehind)
{
    const std::string py =
        "import tarfile,io\n"
        "with tarfile.open('h.tar','w',format=tarfile.GNU_FORMAT) as t:\n"
        "  def add(n,d=b'x',typ=tarfile.REGTYPE,link=''):\n"
        "    i=tarfile.TarInfo(n); i.size=len(d) if typ==tarfile.REGTYPE else 0; i.type=typ; i.linkname=link\n"
        "    t.addfile(i,io.BytesIO(d) if typ==tarfile.REGTYPE else None)\n"
        "  add('../evil.txt'); add('docs/../../evil2.txt'); add('/abs.txt'); add('link/inside.txt')\n"
        "  add('sl',typ=tarfile.SYMTYPE,link='../outside'); add('sl/through.txt')\n"
        "  add('hl',typ=tarfile.LNKTYPE,link='../../etc/passwd'); add('ok.txt')\n";
    ASSERT_EQ(RunIn(m_scratch.Path(), {"python3", "-c", py}), 0);
    CScratchFolder root;
    ASSERT_TRUE(CreateDirectoryW(root / L"target"));
    ASSERT_TRUE(CreateDirectoryW(root / L"outside"));
    ASSERT_EQ(::symlink((root / L"outside").ToUtf8().c_str(), (root / L"target/link").ToUtf8().c_str()), 0);

    CTarUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"h.tar"));
    EXPECT_FALSE(reader.UnpackArchive(root / L"target"));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), CTarUnpacker::kErrorUnsafeName);
    const auto tree = Tree(root.Path());
    std::vector<std::string> names;
    for (const auto& [path, item] : tree)
        names.push_back(path);
    // The archive's link is made as stored, and nothing goes through it; a
    // hard link to a name outside the archive is not made.
    EXPECT_EQ(names, (std::vector<std::string>{"outside", "target", "target/abs.txt", "target/link",
                                               "target/ok.txt", "target/sl"}));
    EXPECT_EQ(LinkText(root / L"target/sl"), "../outside");
    EXPECT_TRUE(Tree(root / L"outside").empty());

    // A member cut short: listed, but the archive is damaged after it;
    // extracting it fails and leaves the old file and no partial one.
    m_scratch.WriteFile(L"t/big.bin", RandomBytes(700000, 5));
    ASSERT_EQ(RunIn(m_scratch / L"t", {"tar", "cf", "../cut.tar", "big.bin"}), 0);
    std::string bytes = CScratchFolder::ReadFile(m_scratch / L"cut.tar");
    m_scratch.WriteFile(L"cut.tar", bytes.substr(0, 400000));
    CScratchFolder out;
    CString old = out.WriteFile(L"big.bin", "old");
    CTarUnpacker cut;
    ASSERT_TRUE(cut.OpenArchive(m_scratch / L"cut.tar"));
    EXPECT_EQ(Walk(cut).size(), 1u);
    EXPECT_FALSE(cut.UnpackArchive(out.Path()));
    EXPECT_TRUE(cut.IsDamaged());
    EXPECT_EQ(cut.GetDetailedErrorMessage(), cut.GetDamageText());
    EXPECT_FALSE(cut.UnpackFile(L"big.bin", out.Path()));
    EXPECT_EQ(cut.GetDetailedErrorMessage(), CTarUnpacker::kErrorTruncated);
    EXPECT_EQ(CScratchFolder::ReadFile(old), "old");
    std::vector<FOLDERITEM> items;
    ListFolder(out.Path(), items);
    EXPECT_EQ(items.size(), 1u);
    // Where no file was, the partly written one is removed again.
    CScratchFolder fresh;
    EXPECT_FALSE(cut.UnpackArchive(fresh.Path()));
    ListFolder(fresh.Path(), items);
    EXPECT_TRUE(items.empty());
}

// A walk over several MiB of small and large entries, long-name headers and
// names of every length one after another lists what python3 reads. The
// same archive cut inside a header, inside a long name's text or inside
// data is damaged after the entries before the cut; cut exactly between
// entries it is whole.
TEST_F(TarTools, WalkAcrossReadWindowsAndCutsLikeTarfile)
{
    const std::string py =
        "import tarfile,io\n"
        "t=tarfile.open('w.tar','w',format=tarfile.GNU_FORMAT)\n"
        "sizes=[0,1,511,512,513,7000,65536-512,65536,1048576-1024,1048576+512,300000]\n"
        "for i in range(2600):\n"
        "  name=('d%d/' % (i % 7)) + ('long' * (i % 40)) + ('n\\u00e4me%05d' % i if i % 5 == 0 else 'n%05d' % i)\n"
        "  size=sizes[i % len(sizes)] if i % 97 == 0 else (i * 37) % 900\n"
        "  info=tarfile.TarInfo(name); info.size=size; info.mtime=1600000000+i; info.uname='u%d' % i\n"
        "  if i % 13 == 0: info.pax_headers={'comment':'x' * (i % 700)}\n"
        "  t.addfile(info,io.BytesIO(bytes([i % 251]) * size))\n"
        "t.close()\n"
        "t=tarfile.open('w.tar')\n"
        "with open('w.txt','w',encoding='utf-8') as f:\n"
        "  for m in t.getmembers(): f.write('%d %d %d %d %d %s\\n' % (m.offset, m.offset_data, m.size, m.mtime,"
        " len(m.name.encode()), m.name))\n";
    ASSERT_EQ(RunIn(m_scratch.Path(), {"python3", "-c", py}), 0);
    struct MEMBER
    {
        QWORD offset = 0, data = 0, size = 0;
        std::int64_t mtime = 0;
        std::string name;
    };
    std::vector<MEMBER> members;
    std::istringstream manifest(CScratchFolder::ReadFile(m_scratch / L"w.txt"));
    for (MEMBER m; manifest >> m.offset >> m.data >> m.size >> m.mtime;) {
        std::size_t length = 0;
        manifest >> length;
        manifest.get();
        m.name.resize(length);
        manifest.read(m.name.data(), static_cast<std::streamsize>(length));
        members.push_back(m);
    }
    ASSERT_EQ(members.size(), 2600u);
    const std::string bytes = CScratchFolder::ReadFile(m_scratch / L"w.tar");
    ASSERT_GT(bytes.size(), 3u * 1024 * 1024);

    CTarUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"w.tar"));
    const auto listed = Walk(reader);
    EXPECT_FALSE(reader.IsDamaged()) << reader.GetDamageText().ToUtf8();
    ASSERT_EQ(listed.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(listed[i].strPath.ToUtf8(), members[i].name);
        EXPECT_EQ(listed[i].qwSize, members[i].size);
        EXPECT_EQ(listed[i].timeModified.GetTime(), members[i].mtime);
        EXPECT_EQ(listed[i].strUser, CString::FromUtf8("u" + std::to_string(i)));
    }

    // Cuts around a member past the first MiB that has a long-name header
    // in front of its own, and data.
    const QWORD kMiB = 1024 * 1024;
    std::size_t k = 0;
    while (k < members.size() &&
           (members[k].offset < kMiB || members[k].data - members[k].offset <= 512 || members[k].size < 2))
        ++k;
    ASSERT_LT(k, members.size()) << "the fixture has no such member";
    struct CUT
    {
        const char* what;
        QWORD at;
        std::size_t entries;
        bool damaged;
    };
    const CUT cuts[] = {
        {"between entries", members[k].offset, k, false},
        {"inside a long name's header", members[k].offset + 100, k, true},
        {"inside a long name's text", members[k].offset + 512 + 10, k, true},
        {"inside the header after a long name", members[k].data - 100, k, true},
        {"inside data", members[k].data + 1, k + 1, true},
        {"inside the last header", members.back().data - 100, members.size() - 1, true},
        {"after the last entry, no end records", members.back().data + (members.back().size + 511) / 512 * 512, members.size(),
         false},
    };
    for (const CUT& cut : cuts) {
        SCOPED_TRACE(cut.what);
        m_scratch.WriteFile(L"cut.tar", bytes.substr(0, cut.at));
        CTarUnpacker part;
        ASSERT_TRUE(part.OpenArchive(m_scratch / L"cut.tar"));
        const auto got = Walk(part);
        EXPECT_EQ(got.size(), cut.entries);
        EXPECT_EQ(part.IsDamaged(), cut.damaged) << part.GetDamageText().ToUtf8();
        if (!got.empty()) {
            EXPECT_EQ(got.back().strPath.ToUtf8(), members[got.size() - 1].name);
        }
    }
}

// Forms other writers emit, made by python3's tarfile: a hard link whose
// header declares its target's size but carries no data; an archive of one
// global pax header and the end records; a sparse member (pax 1.0) whose map
// has lines after its numbers, or a map that is no map. Listing equals
// `tar tf` and `bsdtar tf`; extraction equals `tar xf`, less a member whose
// map cannot be read, which fails alone and is named. bsdtar takes a pax
// hard link's size for data and stops at a map that is no map: there GNU
// tar's listing alone is the reference.
TEST_F(TarTools, OtherWritersFormsReadLikeTarAndBsdtar)
{
    const std::string common =
        "import tarfile, io, sys\n"
        "def add(t, name, data):\n"
        "  i = tarfile.TarInfo(name); i.size = len(data); i.mode = 0o644; i.mtime = 1700000000\n"
        "  t.addfile(i, io.BytesIO(data))\n"
        "def hardlink(t, name, target, size):\n"
        "  i = tarfile.TarInfo(name); i.type = tarfile.LNKTYPE; i.linkname = target; i.size = size\n"
        "  i.mtime = 1700000000\n"
        "  b = i.tobuf(t.format, t.encoding, t.errors); t.fileobj.write(b); t.offset += len(b)\n"
        "def sparse10(t, name, maptext, data, realsize):\n"
        "  m = maptext.encode(); m += b'\\0' * (-len(m) % 512)\n"
        "  i = tarfile.TarInfo('./GNUSparseFile.0/' + name); i.size = len(m) + len(data); i.mtime = 1700000000\n"
        "  i.pax_headers = {'GNU.sparse.major': '1', 'GNU.sparse.minor': '0', 'GNU.sparse.name': name,\n"
        "                   'GNU.sparse.realsize': str(realsize)}\n"
        "  t.addfile(i, io.BytesIO(m + data))\n";
    struct CASE
    {
        const char* name;
        const char* script; // writes t.tar with t open
        const char* format;
        const char* failing; // the member whose map cannot be read; null: none
        bool bsdtarAgrees = true;
    };
    const CASE cases[] = {
        {"hard link with a size, gnu", "add(t, 'a.txt', b'x' * 700)\nhardlink(t, 'b.txt', 'a.txt', 700)\n"
                                       "add(t, 'c.txt', b'after')\n", "GNU_FORMAT", nullptr},
        {"hard link with a size, pax", "add(t, 'a.txt', b'x' * 700)\nhardlink(t, 'b.txt', 'a.txt', 700)\n"
                                       "add(t, 'c.txt', b'after')\n", "PAX_FORMAT", nullptr, false},
        {"hard link with a size, last", "add(t, 'a.txt', b'x' * 700)\nhardlink(t, 'b.txt', 'a.txt', 700)\n",
         "GNU_FORMAT", nullptr},
        {"global pax header alone", "pass\n", "PAX_FORMAT", nullptr},
        {"sparse map with lines after its numbers",
         "add(t, 'a.txt', b'first')\nsparse10(t, 's.bin', '2\\n100\\n10\\n200\\n0\\nextra line\\n\\n', b'y' * 10, 200)\n"
         "add(t, 'c.txt', b'after')\n", "PAX_FORMAT", nullptr},
        {"sparse map that is no map",
         "add(t, 'a.txt', b'first')\nsparse10(t, 's.bin', '1\\n1x0\\n10\\n', b'y' * 10, 200)\n"
         "add(t, 'c.txt', b'after')\n", "PAX_FORMAT", "s.bin", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder dir;
        const std::string script = common + "with tarfile.open('t.tar', 'w', format=tarfile." + c.format +
                                   ", pax_headers={'comment': 'global'}) as t:\n" +
                                   std::regex_replace(std::string(c.script), std::regex("^(.)", std::regex::multiline), "  $1");
        ASSERT_EQ(RunIn(dir.Path(), {"python3", "-c", script}), 0);
        std::string tarList, bsdtarList;
        RunCommandIn(dir.Path(), {"tar", "tf", "t.tar"}, &tarList);
        RunCommandIn(dir.Path(), {"bsdtar", "tf", "t.tar"}, &bsdtarList);
        auto names = [](const std::string& output) {
            std::vector<std::string> lines;
            for (const std::string& line : SplitLines(output)) {
                if (!line.empty() && !line.starts_with("tar: ") && !line.starts_with("bsdtar: "))
                    lines.push_back(line);
            }
            return lines;
        };
        const std::vector<std::string> want = names(tarList);
        if (c.bsdtarAgrees) {
            EXPECT_EQ(names(bsdtarList), want);
        }

        CTarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(dir / L"t.tar"));
        std::vector<std::string> listed;
        for (const TARFILEFULLINFO& record : Walk(reader))
            listed.push_back(record.strPath.ToUtf8());
        EXPECT_EQ(listed, want);
        EXPECT_FALSE(reader.IsDamaged()) << reader.GetDamageText().ToUtf8();

        CScratchFolder theirs, ours;
        RunCommandIn(theirs.Path(), {"tar", "xf", (dir / L"t.tar").ToUtf8()});
        const bool done = reader.UnpackArchive(ours.Path());
        const std::string text = reader.GetDetailedErrorMessage().ToUtf8();
        if (c.failing) {
            EXPECT_FALSE(done);
            EXPECT_NE(text.find(std::string("\"") + c.failing + "\": the sparse map"), std::string::npos) << text;
            ::unlink((theirs / CString::FromUtf8(c.failing)).ToUtf8().c_str());
        } else {
            EXPECT_TRUE(done) << text;
        }
        ExpectSameTree(theirs.Path(), ours.Path());
    }
}
