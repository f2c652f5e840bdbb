// Files and folders dropped on the file tree from other programs: copied, or
// unpacked by the archive browser, with the replace questions and the stop.
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "veskzip/dialogs/ConfirmReplace.h"
#include "veskzip/dialogs/PackProgress.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/FileView.h"
#include "veskzipcore/common/Messages.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/modalhook.h>

namespace {

// Answers the replace questions from a queue and keeps what each asked.
class CReplaceAnswers : public wxModalDialogHook
{
public:
    // Taken from the front, one for each replace question, so their order must follow the order in
    // which the files are dropped.
    std::deque<int> answers;
    std::vector<std::string> asked;   // question and name line
    std::vector<std::string> details; // the four size and date lines of each

protected:
    // While the hook is registered, wxWidgets calls this before it shows a modal dialog. Any
    // return value but wxID_NONE keeps the dialog off the screen and becomes the result of
    // ShowModal, so a replace question never waits for a user.
    int Enter(wxDialog* dialog) override
    {
        auto* replace = dynamic_cast<browsers::CConfirmReplace*>(dialog);
        if (!replace)
            return wxID_NONE;
        // One space joins the two lines, and the name line brings its own quotes and full stop.
        // The rows therefore expect kFile followed by " '2.txt'.".
        asked.push_back(replace->m_strQuestion.ToUtf8() + " " + replace->m_strName.ToUtf8());
        for (const CString* line : {&replace->m_strExistingDetail1, &replace->m_strExistingDetail2,
                                    &replace->m_strNewDetail1, &replace->m_strNewDetail2})
            details.push_back(line->ToUtf8());
        // A question beyond the queued answers fails the test and cancels, since front() on an
        // empty deque is undefined. The question was stored just above, so asked.back() is valid
        // here.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << asked.back();
            return REPLACE_CANCEL;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Exit(wxDialog*) override {}
};

// What the drop target does with a file list dropped on folder: the file tree reports to
// itself, works on the item dropped on, and hands the paths over in order
// until one gives false.
bool DropOn(CVeskFileTree* tree, const CString& root, const CString& folder, const std::vector<CString>& paths)
{
    // The folders made since the root was listed are listed.
    EXPECT_TRUE(tree->SelectPath(root));
    // The root is selected first because the selection names the item to list again. The drop
    // folder is selected after that, and its item id is read last, so the id belongs to the fresh
    // listing.
    tree->ReExpandItem(tree->GetSelection());
    EXPECT_TRUE(tree->SelectPath(folder)) << folder.ToUtf8();
    const wxTreeItemId target = tree->GetSelection();
    tree->m_pReportTree = tree;
    tree->m_hTargetItem = target;
    // Done once for the whole drop and before the first path, not between paths. All paths of one
    // call to DropOn belong to the same drop.
    tree->ResetExternalDrop();
    // Tells whether an earlier path of this drop has already been handed over. Three files pass
    // false, true, true.
    bool bMore = false;
    for (const CString& path : paths) {
        // The first false ends the drop, so later paths are not tried. After Cancel on 1.txt, for
        // example, 2.txt is never handed over.
        if (!tree->DropExternalFile(path, target, bMore))
            return false;
        bMore = true;
    }
    return true;
}

// sha256sum prints 64 hex digits and then the file name. Only the digits are kept, so results can
// be compared whatever the path.
std::string Sha256(const CString& path)
{
    std::string output;
    EXPECT_EQ(RunCommand({"sha256sum", path.ToUtf8()}, &output), 0);
    return output.substr(0, 64);
}

// Reads the text stored in the link without following it, so a link to a missing target can be
// checked too. readlink adds no terminating null, hence the string is built from the returned
// length. A missing path or an ordinary file gives "(no link)".
std::string LinkText(const CString& path)
{
    char text[4096];
    const ssize_t n = ::readlink(path.ToUtf8().c_str(), text, sizeof text);
    return n < 0 ? std::string("(no link)") : std::string(text, static_cast<std::size_t>(n));
}

// cmp exits with 0 only for identical contents. A difference and an unreadable or missing file
// both count as not the same.
bool Same(const CString& a, const CString& b)
{
    return RunCommand({"cmp", "-s", a.ToUtf8(), b.ToUtf8()}) == 0;
}

void SetTime(const CString& path, time_t seconds)
{
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time. AT_SYMLINK_NOFOLLOW would set the time of a link itself and not of its
    // target.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    // A failed ASSERT here only leaves this helper; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.ToUtf8().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

using ROW = SCRATCHROW;

// A ZIP archive of a small tree made by zip at relative, and unzip's
// extraction of it in the row's "oracle" folder.
CString MakeZip(const ROW& row, const CString& relative)
{
    row.Write(L"content/a.txt", "alpha\n");
    row.Write(L"content/d/b.txt", RandomBytes(70000, 5));
    // An empty folder has no file to imply it, so it shows whether folder entries of the archive
    // are unpacked as well.
    row.Folder(L"content/d/empty");
    const CString zip = row / relative;
    row.Folder(GetParentPath(relative));
    // zip runs inside the content folder with "." as its argument, so entries are named a.txt and
    // d/b.txt, without a leading "content/". The parent folder of the archive has to exist before
    // this.
    EXPECT_EQ(RunCommandIn(row / L"content", {"zip", "-q", "-r", zip.ToUtf8(), "."}), 0);
    // unzip gives an independent result to compare with. It creates the "oracle" folder itself.
    EXPECT_EQ(RunCommand({"unzip", "-q", zip.ToUtf8(), "-d", (row / L"oracle").ToUtf8()}), 0);
    return zip;
}

} // namespace

// One frame and one tree serve all rows. Each row works in its own numbered folder, sets both
// frame options again and gets a new host and a new answer queue, so rows share nothing but the
// frame, the tree and a few captured variables.
TEST(FileDropCopy, DroppedFilesAndFoldersAreCopiedOrUnpacked)
{
    CScratchHome home;
    CMainFrame* frame = StartTestFrame([](CMainFrame* f) {
        return f->GetFileView() && f->GetFileView()->IsShownOnScreen() && f->GetFileTree();
    });
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    const char* const kFile = "This folder already contains a file named";

    struct DROPCASE
    {
        const char* name;
        // Makes the row's files; gives the dropped paths.
        std::function<std::vector<CString>(const ROW&)> setUp;
        std::deque<int> replaceAnswers;
        // Compared whole and in order with what was asked, so a question too many, too few or out
        // of turn fails the row.
        std::vector<std::string> questions;
        std::deque<int> boxAnswers; // "Interrupt the copy?"
        std::vector<std::string> boxes; // a part of each message box's text, in order
        bool bStop = false;             // Stop pressed as the copy starts
        BYTE bUnpack = 1;
        BYTE bRefreshEach = 1;
        // What DropOn is to return. Cancel, a confirmed stop and a running operation give false; a
        // folder refused with a message still gives true, as does a file passed over with No.
        bool bResult = true;
        // Relative to the row's folder. It is created after setUp has run, and may lie inside the
        // dropped folder itself, as in the refused cases.
        const wchar_t* target = L"dst";
        std::function<void(const ROW&)> check;
    };
    // The two contents differ in size, 1048576 bytes against 4194321, so neither a partly written
    // file nor an untouched old one can pass for the new file.
    const std::string bigOld = RandomBytes(1 << 20, 11);
    const std::string bigNew = RandomBytes((4 << 20) + 17, 12);
    // Set by the setUp of the Stop and Yes row and read by its check. It lives out here because
    // the two lambdas have no other way to pass a value.
    std::string oldSha;
    // A folder of 200 files; the tree ends on the last one copied.
    auto many = [](const ROW& r) {
        // The zero padding makes name order equal number order, f000.txt to f199.txt, so the last
        // file in sorted order is f199.txt, the one lastSelected looks for.
        for (int i = 0; i < 200; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "src/many/f%03d.txt", i);
            r.Write(CString::FromUtf8(name), "x");
        }
        return std::vector<CString>{r / L"src/many"};
    };
    auto lastSelected = [&](const ROW& r) {
        // Reads the selection the drop left behind. Both refresh settings must end on the same
        // item, which is why two rows share this check.
        EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), r / L"dst/many/f199.txt");
        EXPECT_EQ(ReadTree(r / L"dst/many").size(), 200u);
    };

    // The values follow the field order of DROPCASE. The four braces after setUp are replace
    // answers, questions, box answers and box texts; then come stop, unpack, refresh, result,
    // target and check.
    const DROPCASE cases[] = {
        {"a file keeps its data, mode and time",
         [](const ROW& r) {
             CString a = r.Write(L"src/a.txt", "data");
             ::chmod(a.ToUtf8().c_str(), 0640);
             // Comes after the write, which would set the modification time to now. The old time
             // then differs clearly from the moment of copying.
             SetTime(a, 1000000000);
             return std::vector<CString>{a};
         },
         {}, {}, {}, {}, false, 1, 1, true, L"dst",
         [](const ROW& r) {
             EXPECT_TRUE(Same(r / L"src/a.txt", r / L"dst/a.txt"));
             const FILESTATUS st = GetFileStatus(r / L"dst/a.txt");
             // The mask drops any file type bits and leaves the permission bits, so 0640 can be
             // compared directly.
             EXPECT_EQ(st.mode & 07777, 0640u);
             EXPECT_EQ(st.nModified, 1000000000);
         }},
        {"a folder merges into the folder of its name",
         [](const ROW& r) {
             r.Write(L"src/dir/x.txt", "x");
             r.Write(L"src/dir/sub/y.txt", "y");
             r.Write(L"dst/dir/old.txt", "old");
             r.Write(L"dst/dir/sub/z.txt", "z");
             return std::vector<CString>{r / L"src/dir"};
         },
         {}, {}, {}, {}, false, 1, 1, true, L"dst",
         [](const ROW& r) {
             // ReadTree gives a folder the value "/" and a file its contents. The result is the
             // union of both sides: old.txt and sub/z.txt stay, x.txt and sub/y.txt are added, and
             // no question is asked because no file name occurs twice.
             EXPECT_EQ(ReadTree(r / L"dst/dir"), (std::map<std::string, std::string>{{"old.txt", "old"},
                                                                                   {"sub", "/"},
                                                                                   {"sub/y.txt", "y"},
                                                                                   {"sub/z.txt", "z"},
                                                                                   {"x.txt", "x"}}));
         }},
        {"three files, the second there: one question, Yes replaces it",
         [](const ROW& r) {
             r.Write(L"dst/2.txt", "old");
             return std::vector<CString>{r.Write(L"src/1.txt", "1"), r.Write(L"src/2.txt", "new"),
                                         r.Write(L"src/3.txt", "3")};
         },
         {REPLACE_YES}, {std::string(kFile) + " '2.txt'."}, {}, {}, false, 1, 1, true, L"dst",
         [](const ROW& r) {
             EXPECT_EQ(ReadTree(r / L"dst"),
                       (std::map<std::string, std::string>{{"1.txt", "1"}, {"2.txt", "new"}, {"3.txt", "3"}}));
         }},
        {"Yes To All for an ordinary file still asks for hidden and read-only ones",
         [](const ROW& r) {
             for (const wchar_t* name : {L"a.txt", L"b.txt", L".h", L"ro.txt", L"ro2.txt"})
                 r.Write(CString(L"dst/") + name, "old");
             ::chmod((r / L"dst/ro.txt").ToUtf8().c_str(), 0444);
             ::chmod((r / L"dst/ro2.txt").ToUtf8().c_str(), 0444);
             // Five files lead to four questions. a.txt is answered Yes To All, so b.txt is
             // replaced silently; .h still asks and gets Yes; ro.txt asks and gets No; ro2.txt
             // asks again, because that No held for one file only.
             return std::vector<CString>{r.Write(L"src/a.txt", "new"), r.Write(L"src/b.txt", "new"),
                                         r.Write(L"src/.h", "new"), r.Write(L"src/ro.txt", "new"),
                                         r.Write(L"src/ro2.txt", "new")};
         },
         {REPLACE_YESTOALL, REPLACE_YES, REPLACE_NO, REPLACE_YESTOALL},
         {std::string(kFile) + " 'a.txt'.", "This folder already contains a hidden file named '.h'.",
          "This folder already contains a read-only file named 'ro.txt'.",
          "This folder already contains a read-only file named 'ro2.txt'."},
         {}, {}, false, 1, 1, true, L"dst",
         [](const ROW& r) {
             EXPECT_EQ(ReadTree(r / L"dst"), (std::map<std::string, std::string>{{".h", "new"},
                                                                                {"a.txt", "new"},
                                                                                {"b.txt", "new"},
                                                                                {"ro.txt", "old"},
                                                                                {"ro2.txt", "new"}}));
         }},
        {"No passes the file over and the drop goes on",
         [](const ROW& r) {
             r.Write(L"dst/1.txt", "old");
             return std::vector<CString>{r.Write(L"src/1.txt", "new"), r.Write(L"src/2.txt", "2")};
         },
         {REPLACE_NO}, {std::string(kFile) + " '1.txt'."}, {}, {}, false, 1, 1, true, L"dst",
         [](const ROW& r) {
             EXPECT_EQ(ReadTree(r / L"dst"), (std::map<std::string, std::string>{{"1.txt", "old"}, {"2.txt", "2"}}));
         }},
        {"Cancel ends the drop without a message",
         [](const ROW& r) {
             r.Write(L"dst/1.txt", "old");
             return std::vector<CString>{r.Write(L"src/1.txt", "new"), r.Write(L"src/2.txt", "2")};
         },
         {REPLACE_CANCEL}, {std::string(kFile) + " '1.txt'."}, {}, {}, false, 1, 1, false, L"dst",
         [](const ROW& r) { EXPECT_EQ(ReadTree(r / L"dst"), (std::map<std::string, std::string>{{"1.txt", "old"}})); }},
        {"Stop and Yes keep the replaced file whole and leave no partial file",
         [&](const ROW& r) {
             // The hash of the old file is taken before the drop, as afterwards there is nothing
             // else to compare it with.
             oldSha = Sha256(r.Write(L"dst/big.bin", bigOld));
             return std::vector<CString>{r.Write(L"src/big.bin", bigNew), r.Write(L"src/later.txt", "later")};
         },
         {REPLACE_YES}, {std::string(kFile) + " 'big.bin'."}, {IDYES}, {"Interrupt the copy?"}, true, 1, 1, false,
         L"dst",
         [&](const ROW& r) {
             EXPECT_EQ(Sha256(r / L"dst/big.bin"), oldSha);
             // The hash alone would not reveal a leftover beside big.bin, so the folder is listed
             // too. later.txt must be absent because the stop ends the whole drop, not just the
             // current file.
             std::vector<FOLDERITEM> items;
             ListFolder(r / L"dst", items);
             ASSERT_EQ(items.size(), 1u); // no temporary file, nothing later
         }},
        {"Stop and No go on with the copy",
         [&](const ROW& r) {
             // Starts like the row before with a single file, but the box is answered No. The copy
             // must then run to its end and equal the source byte for byte.
             r.Write(L"dst/big.bin", bigOld);
             return std::vector<CString>{r.Write(L"src/big.bin", bigNew)};
         },
         {REPLACE_YES}, {std::string(kFile) + " 'big.bin'."}, {IDNO}, {"Interrupt the copy?"}, true, 1, 1, true,
         L"dst", [](const ROW& r) { EXPECT_TRUE(Same(r / L"src/big.bin", r / L"dst/big.bin")); }},
        {"a ZIP archive with unpacking on is what unzip extracts",
         [](const ROW& r) { return std::vector<CString>{MakeZip(r, L"src/arc.zip")}; }, {}, {}, {}, {}, false, 1, 1,
         true, L"dst",
         [](const ROW& r) {
             // diff -r returns 0 only if names and contents match on both sides. The empty folder
             // must therefore exist, and a copy of arc.zip lying in dst would fail the row.
             EXPECT_EQ(RunCommand({"diff", "-r", (r / L"oracle").ToUtf8(), (r / L"dst").ToUtf8()}), 0);
         }},
        {"a ZIP archive with unpacking off is copied",
         [](const ROW& r) { return std::vector<CString>{MakeZip(r, L"src/arc.zip")}; }, {}, {}, {}, {}, false, 0, 1,
         true, L"dst", [](const ROW& r) { EXPECT_TRUE(Same(r / L"src/arc.zip", r / L"dst/arc.zip")); }},
        {"a folder's ZIP archive is unpacked inside the copy",
         [](const ROW& r) {
             MakeZip(r, L"src/dir/arc.zip");
             r.Write(L"src/dir/plain.txt", "plain");
             // The expected folder needs plain.txt as well, since the archive's contents land in
             // dst/dir next to the plain file and not in a folder of their own.
             r.Write(L"oracle/plain.txt", "plain");
             return std::vector<CString>{r / L"src/dir"};
         },
         {}, {}, {}, {}, false, 1, 1, true, L"dst",
         [](const ROW& r) {
             EXPECT_EQ(RunCommand({"diff", "-r", (r / L"oracle").ToUtf8(), (r / L"dst/dir").ToUtf8()}), 0);
         }},
        {"links below the dropped folder are copied as links, FIFOs passed over",
         [](const ROW& r) {
             // The link "up" leads back to src, which holds loop again, so a copy that followed
             // links would never come to an end. Opening the FIFO for reading would block, as
             // nobody writes to it.
             r.Write(L"src/loop/f.txt", "f");
             ::symlink("..", (r / L"src/loop/up").ToUtf8().c_str());
             ::symlink((r / L"src/loop/f.txt").ToUtf8().c_str(), (r / L"src/loop/abs").ToUtf8().c_str());
             ::symlink("gone", (r / L"src/loop/dangling").ToUtf8().c_str());
             ::mkfifo((r / L"src/loop/pipe").ToUtf8().c_str(), 0600);
             return std::vector<CString>{r / L"src/loop"};
         },
         {}, {}, {}, {}, false, 1, 1, true, L"dst",
         [](const ROW& r) {
             EXPECT_EQ(LinkText(r / L"dst/loop/up"), "..");
             // The stored text is kept as it is, so the copied link still points to the file in
             // src and not to its copy in dst.
             EXPECT_EQ(LinkText(r / L"dst/loop/abs"), (r / L"src/loop/f.txt").ToUtf8());
             EXPECT_EQ(LinkText(r / L"dst/loop/dangling"), "gone");
             EXPECT_EQ(CScratchFolder::ReadFile(r / L"dst/loop/f.txt"), "f");
             EXPECT_FALSE(GetFileStatus(r / L"dst/loop/pipe").bExists);
         }},
        {"a folder dropped below itself is refused",
         [](const ROW& r) {
             // The target src/dir/sub lies below the dropped src/dir, so a copy would keep adding
             // to the folder it is reading.
             r.Write(L"src/dir/sub/x.txt", "x");
             return std::vector<CString>{r / L"src/dir"};
         },
         {}, {}, {}, {"cannot be copied into itself or into a folder below it"}, false, 1, 1, true, L"src/dir/sub",
         [](const ROW& r) { EXPECT_FALSE(GetFileStatus(r / L"src/dir/sub/dir").bExists); }},
        {"a folder dropped on its own folder is refused",
         [](const ROW& r) {
             r.Write(L"src/dir/x.txt", "x");
             return std::vector<CString>{r / L"src/dir"};
         },
         {}, {}, {}, {"is already in the folder"}, false, 1, 1, true, L"src",
         [](const ROW& r) { EXPECT_EQ(ReadTree(r / L"src"), (std::map<std::string, std::string>{{"dir", "/"}, {"dir/x.txt", "x"}})); }},
        {"with the refresh for each item off, the tree shows the last file copied",
         many, {}, {}, {}, {}, false, 1, 0, true, L"dst", lastSelected},
        {"with the refresh for each item on, the tree shows the last file copied",
         many, {}, {}, {}, {}, false, 1, 1, true, L"dst", lastSelected},
        {"nothing is copied while another operation runs",
         [&](const ROW& r) {
             // The flag belongs to the shared frame. It is set here to make the drop fail and has
             // to be cleared by this row's check, or later drops and the idle test at the end of
             // the loop would fail.
             frame->SetFilePackRunning(true);
             r.Folder(L"dst");
             return std::vector<CString>{r.Write(L"src/a.txt", "a")};
         },
         {}, {}, {}, {"another operation is running"}, false, 1, 1, false, L"dst",
         [&](const ROW& r) {
             frame->SetFilePackRunning(false);
             EXPECT_FALSE(GetFileStatus(r / L"dst/a.txt").bExists);
         }},
    };
    int n = 0;
    for (const DROPCASE& c : cases) {
        SCOPED_TRACE(c.name);
        const ROW row{home.Scratch(), CString(L"row") + CString(std::to_wstring(n++))};
        const std::vector<CString> paths = c.setUp(row);
        row.Folder(c.target);
        frame->m_bEnableUnpackingArchivesWhileDraggingFromOtherApplications = c.bUnpack;
        frame->m_bRefreshFileBrowserTreeWithAddingOfEachItem = c.bRefreshEach;
        CScopedHost host;
        host.host.boxAnswers = c.boxAnswers;
        CReplaceAnswers replace;
        replace.answers = c.replaceAnswers;
        replace.Register();
        std::vector<std::string> titles;
        // The hook keeps references to titles and c, which live for one pass of the loop only; it
        // must be cleared before they go. The stop is posted, so it is handled when the dialog
        // next processes messages, not inside the hook.
        CVeskFileTree::CopyStartHook() = [&](CPackProgress* dialog) {
            titles.push_back(dialog->GetTitle().utf8_string());
            if (c.bStop)
                dialog->PostMessage(WM_PACK_STOP);
        };
        EXPECT_EQ(DropOn(tree, home.Scratch().Path(), row / c.target, paths), c.bResult);
        CVeskFileTree::CopyStartHook() = nullptr;
        // From here on the hook answers no more dialogs, while its record of questions stays
        // readable for the comparison below.
        replace.Unregister();

        EXPECT_EQ(replace.asked, c.questions);
        std::vector<std::string> boxes;
        // The host also records requests of other kinds; only message boxes are compared with the
        // row.
        for (const auto& asked : host.host.asked)
            if (asked.kind == CScriptedEngineHost::Asked::Box)
                boxes.push_back(asked.strText.ToUtf8());
        EXPECT_EQ(boxes.size(), c.boxes.size()) << (boxes.empty() ? std::string() : boxes.front());
        // The smaller size keeps the index valid on both sides when the counts differ, which has
        // been reported just above.
        for (std::size_t i = 0; i < std::min(boxes.size(), c.boxes.size()); ++i)
            EXPECT_NE(boxes[i].find(c.boxes[i]), std::string::npos) << boxes[i];
        for (const std::string& title : titles)
            EXPECT_EQ(title, "Copy Progress");
        // Runs before the idle test because the row with a running operation clears its flag in
        // here.
        c.check(row);
        EXPECT_FALSE(frame->IsAnyOperationRunning());
    }
    CloseTestFrame(frame);
}
