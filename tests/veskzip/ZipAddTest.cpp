// Files and folders packed into ZIP archives: dropped from other programs on
// the archive tree (through its drop target), or packed from the file tree.
// What is written is checked with unzip, 7z and python3's zipfile.
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/VeskDragData.h"
#include "veskzip/browsers/VeskDropTarget.h"
#include "veskzip/browsers/ZipAddRoad.h"
#include "veskzip/dialogs/NameAndLevel.h"
#include "veskzip/dialogs/PackProgress.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

namespace {

std::string Utf8(const CString& s)
{
    return s.ToUtf8();
}

std::string Sha256(const CString& path)
{
    std::string output;
    EXPECT_EQ(RunCommand({"sha256sum", Utf8(path)}, &output), 0);
    return output.substr(0, 64);
}

// Each entry as python3's zipfile reads it: "name method encrypted crc".
std::vector<std::string> Entries(const CString& zip)
{
    std::string output;
    const int status = RunCommand(
        {"python3", "-c",
         "import sys, zipfile\n"
         "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
         "    print(i.filename, i.compress_type, i.flag_bits & 1, '%08x' % i.CRC)",
         Utf8(zip)},
        &output);
    EXPECT_EQ(status, 0) << Utf8(zip) << output;
    return SplitLines(output);
}

std::vector<std::string> Names(const CString& zip)
{
    std::vector<std::string> names;
    for (const std::string& line : Entries(zip))
        names.push_back(line.substr(0, line.find(' ')));
    return names;
}

// The line of one entry, without its name.
std::string EntryOf(const CString& zip, const std::string& name)
{
    for (const std::string& line : Entries(zip))
        if (line.substr(0, line.find(' ')) == name)
            return line.substr(line.find(' ') + 1);
    return "(missing)";
}

bool SevenZipTest(const CString& zip, const std::string& password = "none")
{
    return RunCommand({"7z", "t", "-p" + password, Utf8(zip)}) == 0;
}

// Answers the name and compression dialog from a queue; keeps the name and
// whether it could be edited each time.
class CNameAndLevelAnswers : public wxModalDialogHook
{
public:
    CNameAndLevelAnswers() { Register(); }
    ~CNameAndLevelAnswers() override { Unregister(); }
    std::deque<std::function<int(CNameAndLevel&)>> answers;
    std::vector<std::string> shown; // "name editable|locked"

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* nameAndLevel = dynamic_cast<CNameAndLevel*>(dialog);
        if (!nameAndLevel)
            return wxID_NONE;
        shown.push_back(nameAndLevel->m_pName->GetValue().ToStdString() +
                        (nameAndLevel->m_pName->IsEnabled() ? " editable" : " locked"));
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected dialog for " << shown.back();
            return wxID_CANCEL;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer(*nameAndLevel);
    }
    void Exit(wxDialog*) override {}
};

int Ok(CNameAndLevel&)
{
    return wxID_OK;
}

using ROW = SCRATCHROW;

// A ZIP archive made by zip from the row's "content" folder.
CString ZipOf(const ROW& row, const CString& relative)
{
    const CString zip = row / relative;
    row.Folder(GetParentPath(relative));
    EXPECT_EQ(RunCommandIn(row / L"content", {"zip", "-q", "-r", Utf8(zip), "."}), 0);
    return zip;
}

enum class ROAD { ArchiveDrop, FilePack };

struct FIXTURE
{
    CMainFrame* frame;
    CVeskArchiveTree* archives;
    CVeskFileTree* files;
    const CScratchFolder& scratch;
};

// The item of a path in a tree, listed anew from the scratch root down.
wxTreeItemId ItemOf(const FIXTURE& f, CVeskDragDropTree* tree, const CString& path)
{
    EXPECT_TRUE(tree->SelectPath(f.scratch.Path()));
    tree->ReExpandItem(tree->GetSelection());
    EXPECT_TRUE(tree->SelectPath(path)) << Utf8(path);
    return tree->GetSelection();
}

// Drops a file list from another program on the archive tree's item of
// target, through its drop target; false when the drag-over refuses the item
// (then the tree is asked directly, and must refuse too).
bool DropOnArchiveTree(const FIXTURE& f, const CString& target, const std::vector<CString>& paths)
{
    const wxTreeItemId item = ItemOf(f, f.archives, target);
    f.archives->EnsureVisible(item);
    PumpEvents(50);
    wxRect rect;
    EXPECT_TRUE(f.archives->GetBoundingRect(item, rect, true));
    CVeskDropTarget* dropTarget = f.archives->GetTreeDropTarget();
    if (dropTarget->DragOver(rect.GetPosition() + wxPoint(rect.GetWidth() / 2, rect.GetHeight() / 2),
                             CVeskDropTarget::DRAGDATA::List) != wxDragCopy) {
        dropTarget->LeaveTree();
        f.archives->m_pReportTree = f.archives;
        f.archives->m_hTargetItem = item;
        EXPECT_FALSE(f.archives->DropExternalFile(paths[0], item, false));
        return false;
    }
    EXPECT_TRUE(dropTarget->SetDropData(GetUriListFormat(), MakeUriList(paths)));
    EXPECT_EQ(dropTarget->DropData(), wxDragCopy);
    // The drop's work runs once the drag has ended.
    PumpEvents(100);
    return true;
}

void PackFromFileTree(const FIXTURE& f, const CString& target, const CString& source)
{
    f.files->m_pReportTree = f.archives;
    f.archives->m_hTargetItem = ItemOf(f, f.archives, target);
    f.files->PackIntoZipArchive(source, target);
}

} // namespace

TEST(ZipAdd, DropsAndPacksWriteTheArchivesTheOptionsAsk)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    CMainFrame* frame = StartTestFrame([](CMainFrame* f) {
        return f->GetArchiveView() && f->GetArchiveView()->IsShownOnScreen() && f->GetArchiveTree() &&
               f->GetFileTree();
    });
    ASSERT_NE(frame, nullptr);
    const FIXTURE f{frame, frame->GetArchiveTree(), frame->GetFileTree(), scratch};
    f.archives->GetFormats().m_arrArchiveTypes.Add(L"7Z");
    f.archives->GetFormats().m_arrArchiveTypes.Add(L"TAR");
    f.archives->GetFormats().m_arrArchiveTypes.Add(L"EXE");
    f.archives->GetFormats().m_arrCustomArchives.Add(L"Mine#ABC=1");
    const CVeskZipOptions defaults = *frame;

    struct CASE
    {
        const char* name;
        std::function<void(CMainFrame&)> options;
        // Makes the row's files; gives the dropped paths and the target.
        std::function<std::pair<std::vector<CString>, CString>(const ROW&)> setUp;
        ROAD road = ROAD::ArchiveDrop;
        std::deque<std::function<int(CNameAndLevel&)>> dialogs;
        std::deque<int> boxAnswers;
        std::vector<std::string> boxes; // the start of each message box's text, in order
        std::function<void(const ROW&)> check;
    };
    auto useMethod = [](int method, int level) {
        return [method, level](CMainFrame& m) {
            m.m_bUseMethod = 1;
            m.m_nCompressionMethod = method;
            m.m_nCompressionLevel = level;
        };
    };
    auto threeFiles = [](const ROW& r) {
        return std::make_pair(std::vector<CString>{r.Write(L"src/f1.txt", std::string(5000, 'a')),
                                                   r.Write(L"src/f2.txt", "two"), r.Write(L"src/f3.txt", "three")},
                              r.Folder(L"dst"));
    };
    auto oneFile = [](const ROW& r) {
        return std::make_pair(std::vector<CString>{r.Write(L"src/f1.txt", "one")}, r.Folder(L"dst"));
    };
    std::string oldSha, oldCrc;
    std::shared_ptr<CCreatedFiles> records;
    CNameAndLevelAnswers* current = nullptr;
    bool closed = true;
    std::vector<CASE> cases = {
        {"three files on a plain folder, DEFLATE default: one archive named after the first",
         useMethod(1, -1), threeFiles, ROAD::ArchiveDrop, {}, {}, {},
         [](const ROW& r) {
             const CString zip = r / L"dst/f1.zip";
             EXPECT_EQ(Names(zip), (std::vector<std::string>{"f1.txt", "f2.txt", "f3.txt"}));
             for (const char* name : {"f1.txt", "f2.txt", "f3.txt"})
                 EXPECT_EQ(EntryOf(zip, name).substr(0, 4), "8 0 ") << name;
             EXPECT_EQ(RunCommand({"unzip", "-tq", Utf8(zip)}), 0);
             EXPECT_EQ(ReadTree(r / L"dst").size(), 1u);
         }},
    };
    for (int method : {2, 3, 4}) {
        static const char* const kNames[] = {"", "", "BZIP2", "LZMA", "PPMd"};
        static const char* const kTypes[] = {"", "", "12 0", "14 0", "98 0"};
        cases.push_back({kNames[method], useMethod(method, -1), threeFiles, ROAD::ArchiveDrop, {}, {}, {},
                         [method](const ROW& r) {
                             const CString zip = r / L"dst/f1.zip";
                             EXPECT_EQ(EntryOf(zip, "f3.txt").substr(0, 4), kTypes[method]) << method;
                             EXPECT_TRUE(SevenZipTest(zip));
                         }});
    }
    std::vector<CASE> more = {
        {"a folder Photos.2019 gives Photos.zip", useMethod(1, 6),
         [](const ROW& r) {
             r.Write(L"src/Photos.2019/a.jpg", "jpeg");
             return std::make_pair(std::vector<CString>{r / L"src/Photos.2019"}, r.Folder(L"dst"));
         },
         ROAD::ArchiveDrop, {}, {}, {},
         [](const ROW& r) {
             EXPECT_EQ(ReadTree(r / L"dst").count("Photos.zip"), 1u);
             EXPECT_EQ(Names(r / L"dst/Photos.zip"), std::vector<std::string>{"Photos.2019/a.jpg"});
         }},
        {"a typed backup.zip gives backup.zip; the name is editable only for a new archive",
         [](CMainFrame& m) {
             m.m_bUseMethod = 1;
             m.m_nCompressionMethod = 1;
             m.m_nCompressionLevel = 6;
             m.m_bAskBeforeCreation = 1;
         },
         threeFiles, ROAD::ArchiveDrop,
         {[](CNameAndLevel& d) {
              EXPECT_EQ(d.m_pName->GetValue(), wxS("f1"));
              d.m_pName->SetValue(wxS("backup.zip"));
              return wxID_OK;
          }},
         {}, {},
         [](const ROW& r) {
             EXPECT_EQ(Names(r / L"dst/backup.zip"), (std::vector<std::string>{"f1.txt", "f2.txt", "f3.txt"}));
         }},
        {"an existing archive of the name: No leaves it as it was",
         useMethod(1, 6),
         [&](const ROW& r) {
             r.Write(L"content/old.txt", "old");
             oldSha = Sha256(ZipOf(r, L"dst/f1.zip"));
             return threeFiles(r);
         },
         ROAD::ArchiveDrop, {}, {IDNO}, {"Replace the existent file:\n\n"},
         [&](const ROW& r) {
             EXPECT_EQ(Sha256(r / L"dst/f1.zip"), oldSha);
             EXPECT_EQ(ReadTree(r / L"dst").size(), 1u);
         }},
        {"a folder onto a folder entry goes below it; the old entries keep their CRCs",
         [](CMainFrame& m) {
             m.m_bUseMethod = 1;
             m.m_nCompressionMethod = 1;
             m.m_nCompressionLevel = 6;
             m.m_bPackFoldersWithoutPaths = 1;
         },
         [&](const ROW& r) {
             r.Write(L"content/docs/old.txt", "old text");
             const CString zip = ZipOf(r, L"dst/a.zip");
             oldCrc = EntryOf(zip, "docs/old.txt");
             r.Write(L"src/new/n.txt", "new");
             return std::make_pair(std::vector<CString>{r / L"src/new"}, zip + L"/docs");
         },
         ROAD::ArchiveDrop, {}, {}, {},
         [&](const ROW& r) {
             const CString zip = r / L"dst/a.zip";
             EXPECT_EQ(EntryOf(zip, "docs/old.txt"), oldCrc);
             EXPECT_NE(EntryOf(zip, "docs/new/n.txt"), "(missing)");
             EXPECT_TRUE(SevenZipTest(zip));
         }},
        {"a file packed from the file tree into a folder of an archive", useMethod(3, 5),
         [](const ROW& r) {
             r.Write(L"content/docs/old.txt", "old text");
             const CString zip = ZipOf(r, L"dst/a.zip");
             return std::make_pair(std::vector<CString>{r.Write(L"src/p.txt", "packed")}, zip + L"/docs");
         },
         ROAD::FilePack, {}, {}, {},
         [](const ROW& r) {
             EXPECT_EQ(EntryOf(r / L"dst/a.zip", "docs/p.txt").substr(0, 4), "14 0");
             EXPECT_TRUE(SevenZipTest(r / L"dst/a.zip"));
         }},
        {"files dropped on an archive are one change of it: one undo record, every file in",
         useMethod(1, 6),
         [&](const ROW& r) {
             r.Write(L"content/x.txt", "x");
             const CString zip = ZipOf(r, L"dst/a.zip");
             records = std::make_shared<CCreatedFiles>(r / L"dst", ".~a.zip.vesk-undo");
             std::vector<CString> paths;
             for (int i = 0; i < 30; ++i)
                 paths.push_back(r.Write(CString::FromUtf8("src/m" + std::to_string(i) + ".txt"), std::to_string(i)));
             return std::make_pair(paths, zip);
         },
         ROAD::ArchiveDrop, {}, {}, {},
         [&](const ROW& r) {
             const CString zip = r / L"dst/a.zip";
             EXPECT_EQ(records->Count(), 1);
             EXPECT_EQ(ReadTree(r / L"dst").size(), 1u); // no record left behind
             const std::vector<std::string> names = Names(zip);
             ASSERT_EQ(names.size(), 31u);
             EXPECT_EQ(names[0], "x.txt");
             for (int i = 0; i < 30; ++i)
                 EXPECT_EQ(names[static_cast<std::size_t>(i) + 1], "m" + std::to_string(i) + ".txt");
             EXPECT_EQ(RunCommand({"unzip", "-tq", Utf8(zip)}), 0);
             EXPECT_TRUE(SevenZipTest(zip));
         }},
        {"a password from the first dialog serves the whole drop, and only it",
         [](CMainFrame& m) {
             m.m_bUseMethod = 1;
             m.m_nCompressionMethod = 1;
             m.m_nCompressionLevel = 6;
             m.m_bAskBeforeCreation = 1;
             m.m_bEnableEncryption = 1;
             m.m_nEncryptionMethod = 3;
         },
         threeFiles, ROAD::ArchiveDrop,
         {[](CNameAndLevel& d) {
              d.OnSetPassword();
              d.m_pPassword->SetValue(wxS("PW"));
              d.m_pConfirm->SetValue(wxS("PW"));
              return wxID_OK;
          }},
         {}, {},
         [&](const ROW& r) {
             const CString zip = r / L"dst/f1.zip";
             EXPECT_TRUE(SevenZipTest(zip, "PW"));
             EXPECT_FALSE(SevenZipTest(zip, "wrong"));
             for (const char* name : {"f1.txt", "f2.txt", "f3.txt"})
                 EXPECT_EQ(EntryOf(zip, name).substr(0, 5), "99 1 ") << name;
             EXPECT_TRUE(f.frame->m_strPackPassword.IsEmpty());
             EXPECT_EQ(f.frame->m_bPackEncrypt, 0);
             // The next drop goes without the dialog, and without the password.
             ASSERT_TRUE(DropOnArchiveTree(f, zip, {r.Write(L"src/later.txt", "later")}));
             EXPECT_EQ(EntryOf(zip, "later.txt").substr(0, 4), "8 0 ");
         }},
        {"with neither method nor plan the dialog comes for each item, its name locked after the first",
         [](CMainFrame& m) {
             m.m_nCompressionMethod = 3;
             m.m_bAskBeforeCreation = 1;
         },
         threeFiles, ROAD::ArchiveDrop,
         {[](CNameAndLevel& d) {
              d.m_pUseMethod->SetValue(true);
              d.OnUseMethod();
              return wxID_OK;
          },
          Ok, Ok},
         {}, {},
         [&](const ROW& r) {
             EXPECT_EQ(current->shown, (std::vector<std::string>{"f1 editable", "f1.zip locked", "f1.zip locked"}));
             EXPECT_EQ(EntryOf(r / L"dst/f1.zip", "f1.txt").substr(0, 3), "14 ");
             EXPECT_EQ(Names(r / L"dst/f1.zip").size(), 3u);
         }},
        {"a plan gives each extension its method",
         [](CMainFrame& m) {
             m.m_bUsePlan = 1;
             m.m_strArchivingPlan = L"#01";
             m.m_arrPlans.Add(L"#01 Mixed");
             for (const wchar_t* rule : {L"#01TXT#2,9=1", L"#01BIN#0,0=1", L"#01DEFAULT#3,5=1", L"#01DAT#4,6=0"})
                 m.m_arrPlanRules.Add(rule);
             m.BuildPlanMap(L"#01");
         },
         [](const ROW& r) {
             return std::make_pair(std::vector<CString>{r.Write(L"src/a.txt", "text"), r.Write(L"src/b.bin", "bin"),
                                                        r.Write(L"src/c.dat", "dat")},
                                   r.Folder(L"dst"));
         },
         ROAD::ArchiveDrop, {}, {}, {},
         [](const ROW& r) {
             const CString zip = r / L"dst/a.zip";
             EXPECT_EQ(EntryOf(zip, "a.txt").substr(0, 3), "12 ");
             EXPECT_EQ(EntryOf(zip, "b.bin").substr(0, 2), "0 ");
             EXPECT_EQ(EntryOf(zip, "c.dat").substr(0, 3), "14 ");
             EXPECT_TRUE(SevenZipTest(zip));
         }},
        {"a.zip dropped on its own folder is refused before anything is touched", useMethod(1, 6),
         [&](const ROW& r) {
             r.Write(L"content/x.txt", "x");
             const CString zip = ZipOf(r, L"dst/a.zip");
             oldSha = Sha256(zip);
             return std::make_pair(std::vector<CString>{zip}, r / L"dst");
         },
         ROAD::ArchiveDrop, {}, {}, {"Cannot create the archive "},
         [&](const ROW& r) { EXPECT_EQ(Sha256(r / L"dst/a.zip"), oldSha); }},
        {"the same from the file tree", useMethod(1, 6),
         [&](const ROW& r) {
             r.Write(L"content/x.txt", "x");
             const CString zip = ZipOf(r, L"dst/a.zip");
             oldSha = Sha256(zip);
             return std::make_pair(std::vector<CString>{zip}, r / L"dst");
         },
         ROAD::FilePack, {}, {}, {"Cannot create the archive "},
         [&](const ROW& r) { EXPECT_EQ(Sha256(r / L"dst/a.zip"), oldSha); }},
        {"a typed name with \"/\" cannot be created",
         [](CMainFrame& m) { m.m_bAskBeforeCreation = 1; m.m_bUseMethod = 1; m.m_nCompressionLevel = 6; },
         oneFile, ROAD::FilePack,
         {[](CNameAndLevel& d) {
              d.m_pName->SetValue(wxS("a/b"));
              return wxID_OK;
          }},
         {}, {"Cannot create the archive "},
         [](const ROW& r) { EXPECT_TRUE(ReadTree(r / L"dst").empty()); }},
        {"a title that begins with \".\" keeps it", useMethod(1, 6),
         [](const ROW& r) {
             r.Write(L"src/.config/c", "c");
             return std::make_pair(std::vector<CString>{r / L"src/.config"}, r.Folder(L"dst"));
         },
         ROAD::FilePack, {}, {}, {},
         [](const ROW& r) { EXPECT_EQ(ReadTree(r / L"dst").count(".config.zip"), 1u); }},
        {"a cancelled dialog packs nothing and forgets the password",
         [](CMainFrame& m) { m.m_bEnableEncryption = 1; },
         threeFiles, ROAD::ArchiveDrop,
         {[](CNameAndLevel& d) {
              d.OnSetPassword();
              d.m_pPassword->SetValue(wxS("PW"));
              return wxID_CANCEL;
          }},
         {}, {},
         [&](const ROW& r) {
             EXPECT_TRUE(ReadTree(r / L"dst").empty());
             EXPECT_TRUE(f.frame->m_strPackPassword.IsEmpty());
         }},
        {"a 0755 script keeps its execute bit through unzip", useMethod(1, 6),
         [](const ROW& r) {
             const CString script = r.Write(L"src/run.sh", "#!/bin/sh\necho hi\n");
             ::chmod(Utf8(script).c_str(), 0755);
             return std::make_pair(std::vector<CString>{script}, r.Folder(L"dst"));
         },
         ROAD::FilePack, {}, {}, {},
         [](const ROW& r) {
             EXPECT_EQ(RunCommand({"unzip", "-q", Utf8(r / L"dst/run.zip"), "-d", Utf8(r / L"out")}), 0);
             struct stat st {};
             ASSERT_EQ(::stat(Utf8(r / L"out/run.sh").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 0777, 0755u);
         }},
        {"closing the window during an add posts its stop; the window stays and the archive stays sound",
         useMethod(1, 6),
         [&](const ROW& r) {
             for (int i = 0; i < 40; ++i)
                 r.Write(CString::FromUtf8("src/many/f" + std::to_string(i) + ".bin"), RandomBytes(100000, i));
             CZipAddRoad::PackStartHook() = [&](CPackProgress*) { closed = f.frame->Close(); };
             return std::make_pair(std::vector<CString>{r / L"src/many"}, r.Folder(L"dst"));
         },
         ROAD::ArchiveDrop, {}, {IDYES}, {"Interrupt the pack?"},
         [&](const ROW& r) {
             CZipAddRoad::PackStartHook() = nullptr;
             EXPECT_FALSE(closed);
             EXPECT_TRUE(f.frame->IsShown());
             EXPECT_LT(Names(r / L"dst/many.zip").size(), 40u);
             EXPECT_TRUE(SevenZipTest(r / L"dst/many.zip"));
         }},
        {"nothing is added while another operation runs",
         [](CMainFrame& m) {
             m.m_bUseMethod = 1;
             m.m_nCompressionLevel = 6;
             m.SetFindRunning(true, nullptr);
         },
         threeFiles, ROAD::FilePack, {}, {}, {"is not packed: another operation is running."},
         [&](const ROW& r) {
             f.frame->SetFindRunning(false, nullptr);
             EXPECT_TRUE(ReadTree(r / L"dst").empty());
         }},
    };
    for (CASE& c : more)
        cases.push_back(std::move(c));

    // Targets that no add writes: other archive types, a custom ZIP
    // extension, a program file holding a ZIP archive.
    struct REFUSED
    {
        const char* name;
        std::function<CString(const ROW&)> make;
    };
    const REFUSED refused[] = {
        {".7z", [](const ROW& r) {
             const CString a = r / L"dst/a.7z";
             EXPECT_EQ(RunCommandIn(r / L"content", {"7z", "a", "-bd", "-bso0", Utf8(a), "x.txt"}), 0);
             return a;
         }},
        {".tar", [](const ROW& r) {
             const CString a = r / L"dst/a.tar";
             EXPECT_EQ(RunCommandIn(r / L"content", {"tar", "cf", Utf8(a), "x.txt"}), 0);
             return a;
         }},
        {"custom", [](const ROW& r) { return ZipOf(r, L"dst/a.abc"); }},
        {"program file", [](const ROW& r) {
             const CString zip = ZipOf(r, L"dst/inner.zip");
             const CString exe = r.Write(L"dst/a.exe", "MZ" + std::string(200, '\0') + CScratchFolder::ReadFile(zip));
             EXPECT_EQ(RunCommand({"zip", "-qA", Utf8(exe)}), 0);
             return exe;
         }},
    };

    int index = 0;
    for (CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const ROW row{scratch, CString::FromUtf8("row" + std::to_string(index++))};
        static_cast<CVeskZipOptions&>(*frame) = defaults;
        frame->m_bRefreshArchiveBrowserTreeWithAddingOfEachItem = 0;
        c.options(*frame);
        auto [paths, target] = c.setUp(row);
        CScopedHost scope;
        scope.host.boxAnswers = std::deque<int>(c.boxAnswers.begin(), c.boxAnswers.end());
        CNameAndLevelAnswers dialogs;
        dialogs.answers = c.dialogs;
        current = &dialogs;
        if (c.road == ROAD::ArchiveDrop) {
            DropOnArchiveTree(f, target, paths);
        } else {
            for (const CString& path : paths)
                PackFromFileTree(f, target, path);
        }
        c.check(row);
        EXPECT_TRUE(dialogs.answers.empty()) << "dialogs not shown: " << dialogs.answers.size();
        std::vector<std::string> boxes;
        for (const auto& asked : scope.host.asked)
            boxes.push_back(Utf8(asked.strText));
        ASSERT_GE(boxes.size(), c.boxes.size()) << (boxes.empty() ? "" : boxes[0]);
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_NE(boxes[i].find(c.boxes[i]), std::string::npos) << boxes[i];
        if (c.boxes.empty()) {
            EXPECT_TRUE(boxes.empty()) << boxes[0];
        }
        EXPECT_FALSE(frame->IsAnyOperationRunning());
        EXPECT_EQ(TestApp().m_bCreatingArchive, 0);
        EXPECT_FALSE(frame->IsArchiveTreeRefreshForced());
    }

    for (const REFUSED& r : refused) {
        SCOPED_TRACE(r.name);
        const ROW row{scratch, CString::FromUtf8(std::string("refused") + std::to_string(index++))};
        static_cast<CVeskZipOptions&>(*frame) = defaults;
        useMethod(1, 6)(*frame);
        row.Write(L"content/x.txt", "x");
        row.Folder(L"dst");
        const CString archive = r.make(row);
        const std::string sha = Sha256(archive);
        const CString dropped = row.Write(L"src/d.txt", "d");
        CScopedHost scope;
        EXPECT_FALSE(DropOnArchiveTree(f, archive, {dropped}));
        EXPECT_EQ(f.files->GetEditableArchiveType(archive), 0);
        PackFromFileTree(f, archive, dropped);
        EXPECT_EQ(Sha256(archive), sha);
        EXPECT_TRUE(scope.host.asked.empty());
    }
    CloseTestFrame(frame);
}

TEST(ZipAdd, EditableTypesComeFromTheFormatTable)
{
    CScratchFolder scratch;
    CVeskFileTree tree;
    tree.SetEditableTypes(CArchiveFormats());
    EXPECT_EQ(tree.m_arrEditableTypes.GetSize(), 3);
    const CString zip = scratch.WriteFile(L"a.zip", "z");
    const CString jar = scratch.WriteFile(L"b.JAR", "j");
    const CString xap = scratch.WriteFile(L"c.xap", "x");
    scratch.WriteFile(L"d.7z", "7");
    scratch.WriteFile(L"folder.zip/f", "f");
    struct ROW
    {
        CString path;
        int nType;
        CString archive;
    };
    const ROW rows[] = {
        {zip, 1, zip}, {jar, 3, jar}, {xap, 7, xap}, {zip + L"/docs/x", 1, zip}, {scratch / L"d.7z", 0, L""},
        {scratch / L"folder.zip", 0, L""}, {scratch / L"folder.zip/f", 0, L""}, {scratch / L"missing/x", 0, L""},
        {L"relative", 0, L""},
    };
    for (const ROW& row : rows) {
        EXPECT_EQ(tree.GetEditableArchiveType(row.path), row.nType) << Utf8(row.path);
        EXPECT_EQ(tree.GetEditableArchivePath(row.path), row.archive) << Utf8(row.path);
    }
    EXPECT_EQ(FormatOfNumber64(1234567), CString(L"1 234 567"));
    EXPECT_EQ(FormatOfNumber64(999), CString(L"999"));
}

TEST(ZipAdd, CreateOrAddAndEmailFollowTheirRules)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    scratch.WriteFile(L"content/docs/readme.txt", "read me");
    const CString zip = scratch / L"a.zip";
    ASSERT_EQ(RunCommandIn(scratch / L"content", {"zip", "-q", "-r", Utf8(zip), "."}), 0);
    ASSERT_EQ(RunCommandIn(scratch / L"content", {"7z", "a", "-bd", "-bso0", Utf8(scratch / L"b.7z"), "docs"}), 0);
    const CString source = scratch.WriteFile(L"src/s.txt", "source");
    CMainFrame* frame = StartTestFrame([](CMainFrame* f) {
        return f->GetArchiveView() && f->GetArchiveView()->IsShownOnScreen() && f->GetFileView() &&
               f->GetFileView()->m_wndDock;
    });
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* archives = frame->GetArchiveTree();
    archives->GetFormats().m_arrArchiveTypes.Add(L"7Z");
    CVeskFileTree* files = frame->GetFileTree();
    CFileDock* fileDock = frame->GetFileView()->m_wndDock;
    CArchiveDock* archiveDock = frame->GetArchiveView()->m_wndDock;
    frame->m_bUseMethod = 1;
    frame->m_nCompressionMethod = 1;
    frame->m_nCompressionLevel = 6;
    frame->m_bPackFoldersWithoutPaths = 1;
    ASSERT_TRUE(files->SelectPath(source));

    struct ROW
    {
        CString target;
        bool bCreateOrAdd, bEmail;
    };
    const ROW rows[] = {
        {scratch.Path(), true, false},       {zip, true, true},
        {zip + L"/docs", true, false},       {zip + L"/docs/readme.txt", false, false},
        {scratch / L"b.7z", false, true},
    };
    for (const ROW& row : rows) {
        ASSERT_TRUE(archives->SelectPath(row.target)) << Utf8(row.target);
        EXPECT_EQ(fileDock->IsCommandEnabled(ID_FILE_CREATE_OR_ADD), row.bCreateOrAdd) << Utf8(row.target);
        EXPECT_EQ(archiveDock->IsCommandEnabled(ID_ARCHIVE_EMAIL), row.bEmail) << Utf8(row.target);
    }
    // Nothing while another operation runs.
    ASSERT_TRUE(archives->SelectPath(zip + L"/docs"));
    frame->SetSplitRunning(true, nullptr);
    EXPECT_FALSE(fileDock->IsCommandEnabled(ID_FILE_CREATE_OR_ADD));
    frame->SetSplitRunning(false, nullptr);

    // The command packs the file browser's item into the archive browser's.
    CScopedHost scope;
    fileDock->RunCommand(ID_FILE_CREATE_OR_ADD);
    EXPECT_NE(EntryOf(zip, "docs/s.txt"), "(missing)");
    EXPECT_NE(EntryOf(zip, "docs/readme.txt"), "(missing)");
    ASSERT_TRUE(archives->SelectPath(scratch.Path()));
    ASSERT_TRUE(files->SelectPath(scratch / L"src"));
    fileDock->RunCommand(ID_FILE_CREATE_OR_ADD);
    EXPECT_EQ(Names(scratch / L"src.zip"), std::vector<std::string>{"src/s.txt"});
    EXPECT_TRUE(scope.host.asked.empty());

    // E-mail Archive hands the selected archive to xdg-email.
    const CString log = scratch / L"argv.log";
    const CString stub = scratch.WriteFile(L"bin/xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Utf8(log) + "'\n");
    ASSERT_EQ(::chmod(Utf8(stub).c_str(), 0755), 0);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (Utf8(scratch / L"bin") + ":" + oldPath).c_str(), 1);
    ASSERT_TRUE(archives->SelectPath(zip));
    archiveDock->RunCommand(ID_ARCHIVE_EMAIL);
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(CScratchFolder::ReadFile(log), "--attach\n" + Utf8(zip) + "\n");
    CloseTestFrame(frame);
}

// The file browser shows a new archive at once wherever it lists the
// archive's folder, with the icon of archives, which every type the format
// table reads by its extension shows; the selection stays where it was.
TEST(ZipAdd, TheFileBrowserShowsANewArchiveAtOnceWithTheArchiveIcon)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    const CString a = scratch.WriteFile(L"out/a.txt", "a");
    for (const wchar_t* name : {L"out/b.zip", L"out/c.iso", L"out/d.7z.001", L"out/e.tar.xz", L"out/f.bin"})
        scratch.WriteFile(name, "");
    ASSERT_TRUE(CreateDirectoryW(scratch / L"out/sub"));
    ASSERT_TRUE(CreateDirectoryW(scratch / L"out/empty"));
    CMainFrame* frame = StartTestFrame([](CMainFrame* f) {
        return f->GetArchiveView() && f->GetArchiveView()->IsShownOnScreen() && f->GetFileView() &&
               f->GetFileView()->m_wndDock;
    });
    ASSERT_NE(frame, nullptr);
    frame->m_bUseMethod = 1;
    frame->m_nCompressionMethod = 1;
    frame->m_nCompressionLevel = 6;
    CVeskFileTree* files = frame->GetFileTree();
    CFileDock* fileDock = frame->GetFileView()->m_wndDock;
    ASSERT_TRUE(files->SelectPath(a));
    const wxTreeItemId out = files->GetItemParent(files->GetSelection());
    auto image = [&](const char* name) { return files->GetItemImage(ChildNamed(files, out, name)); };
    const int archiveImage = image("b.zip");
    EXPECT_NE(archiveImage, image("f.bin"));
    for (const char* name : {"c.iso", "d.7z.001", "e.tar.xz"})
        EXPECT_EQ(image(name), archiveImage) << name;

    CScopedHost scope;
    ASSERT_TRUE(frame->GetArchiveTree()->SelectPath(scratch / L"out"));
    fileDock->RunCommand(ID_FILE_CREATE_OR_ADD);
    EXPECT_EQ(Names(scratch / L"out/a.zip"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ChildTexts(files, out), (std::vector<std::string>{"empty", "sub", "a.txt", "a.zip", "b.zip", "c.iso",
                                                                "d.7z.001", "e.tar.xz", "f.bin"}));
    EXPECT_EQ(image("a.zip"), archiveImage);
    EXPECT_EQ(files->GetItemPath(files->GetSelection()), a);

    // A folder item not expanded gets its expand button; its listing shows the archive.
    const wxTreeItemId empty = ChildNamed(files, out, "empty");
    EXPECT_FALSE(files->ItemHasChildren(empty));
    ASSERT_TRUE(frame->GetArchiveTree()->SelectPath(scratch / L"out/empty"));
    fileDock->RunCommand(ID_FILE_CREATE_OR_ADD);
    EXPECT_TRUE(files->ItemHasChildren(empty));
    files->Expand(empty);
    EXPECT_EQ(ChildTexts(files, empty), std::vector<std::string>{"a.zip"});
    EXPECT_EQ(files->GetItemImage(ChildNamed(files, empty, "a.zip")), archiveImage);
    EXPECT_TRUE(scope.host.asked.empty());
    CloseTestFrame(frame);
}
