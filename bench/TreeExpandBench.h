#pragma once

// Expanding levels of large archives in the archive browser's tree, timed
// beside a command-line listing of the same archive. Needs a display: run
// under xvfb-run when there is none.
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace bench {

class CTreeBenchApp : public CVeskZipApp
{
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};

inline double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A scratch folder removed with everything in it at the end.
class CBenchFolder
{
public:
    CBenchFolder()
    {
        if (::mkdtemp(m_base))
            m_bMade = true;
        else
            std::perror("mkdtemp");
    }
    ~CBenchFolder()
    {
        if (m_bMade) {
            DeleteFolderContents(CString::FromUtf8(m_base));
            ::rmdir(m_base);
        }
    }
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;
    bool IsMade() const { return m_bMade; }
    std::string Path() const { return m_base; }

private:
    char m_base[22] = "/tmp/veskbench.XXXXXX";
    bool m_bMade = false;
};

// One archive tree in a frame of its own, in a process whose wx is started
// once; every reader the tree's table makes is counted, so an expansion
// tells how many times it opened (and walked) the archive.
class CTreeExpandSession
{
public:
    CTreeExpandSession(int argc, char** argv, const std::vector<const wchar_t*>& types)
    {
        // Every format's factory counts the readers it makes.
        for (const ARCHIVEFORMAT& known : CArchiveFormatsRows()) {
            if (!known.fnCreateReader)
                continue;
            ARCHIVEFORMAT row = known;
            row.fnCreateReader = [make = known.fnCreateReader, count = m_pReaders]() {
                ++*count;
                return make();
            };
            CArchiveFormats::RegisterFormat(row);
        }
        wxApp::SetInstance(new CTreeBenchApp());
        if (!wxEntryStart(argc, argv))
            return;
        m_bStarted = true;
        wxTheApp->CallOnInit();
        m_pFrame = new wxFrame(nullptr, wxID_ANY, wxS("bench"), wxDefaultPosition, wxSize(600, 800));
        m_pTree = new CVeskArchiveTree();
        m_pTree->Create(m_pFrame);
        for (const wchar_t* type : types)
            m_pTree->GetFormats().m_arrArchiveTypes.Add(type);
        m_pFrame->Show();
        m_pTree->InitTree();
    }
    ~CTreeExpandSession()
    {
        if (!m_bStarted)
            return;
        m_pFrame->Destroy();
        wxTheApp->ProcessIdle();
        wxEntryCleanup();
    }
    CTreeExpandSession(const CTreeExpandSession&) = delete;
    CTreeExpandSession& operator=(const CTreeExpandSession&) = delete;

    // False without a display.
    bool IsStarted() const { return m_bStarted; }
    CVeskArchiveTree* GetTree() const { return m_pTree; }

    // The item of path, reached by selecting its parent (so that the item
    // exists but is not listed yet when it is an archive); collapsed.
    wxTreeItemId Reach(const CString& path)
    {
        if (!m_pTree->SelectPath(GetParentPath(path)))
            return wxTreeItemId();
        const wxTreeItemId item = Child(m_pTree->GetSelection(), GetFileNamePart(path));
        if (item.IsOk())
            m_pTree->Collapse(item);
        return item;
    }
    // The child of parent named name (not found: not ok).
    wxTreeItemId Child(const wxTreeItemId& parent, const CString& name) const
    {
        const wxString text(name.GetString());
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = m_pTree->GetFirstChild(parent, cookie); item.IsOk();
             item = m_pTree->GetNextChild(parent, cookie))
            if (m_pTree->GetItemText(item) == text)
                return item;
        return wxTreeItemId();
    }

    struct EXPANSION
    {
        double ms = 0;
        std::size_t children = 0;
        int readers = 0; // readers the expansion made (one per walk)
    };
    // Expands a collapsed item, timed.
    EXPANSION Expand(const wxTreeItemId& item)
    {
        EXPANSION result;
        const int before = *m_pReaders;
        const auto start = std::chrono::steady_clock::now();
        m_pTree->Expand(item);
        result.ms = Milliseconds(start);
        result.readers = *m_pReaders - before;
        result.children = m_pTree->GetChildrenCount(item, false);
        return result;
    }

private:
    static std::vector<ARCHIVEFORMAT> CArchiveFormatsRows()
    {
        std::vector<ARCHIVEFORMAT> rows;
        const CArchiveFormats table;
        for (int type = ARCHIVE_ZIP; type <= ARCHIVE_XZ; ++type)
            if (const ARCHIVEFORMAT* row = table.GetFormat(type))
                rows.push_back(*row);
        return rows;
    }

    std::shared_ptr<int> m_pReaders = std::make_shared<int>(0);
    bool m_bStarted = false;
    wxFrame* m_pFrame = nullptr;
    CVeskArchiveTree* m_pTree = nullptr;
};

// make(folder) gives the shell command that writes the archive at
// folder + "/" + name; list names the listing program run on it ("unzip -l").
// Prints one line: the expand times (first and again) beside the listing's.
inline int RunTreeExpandBench(int argc, char** argv, const char* label, const std::string& name,
                              const std::function<std::string(const std::string& folder)>& make,
                              const std::string& list, const wchar_t* type)
{
    using Clock = std::chrono::steady_clock;
    CBenchFolder base;
    if (!base.IsMade())
        return 1;
    const std::string archive = base.Path() + "/" + name;
    if (std::system(make(base.Path()).c_str()) != 0) {
        std::printf("%s: could not make the archive\n", label);
        return 0;
    }
    auto start = Clock::now();
    const std::string listing = list + " " + archive + " > /dev/null";
    const double listTime = std::system(listing.c_str()) == 0 ? Milliseconds(start) : -1.0;

    CTreeExpandSession session(argc, argv, {type});
    if (!session.IsStarted()) {
        std::printf("%s: needs a display (run under xvfb-run)\n", label);
        return 0;
    }
    const wxTreeItemId item = session.Reach(CString::FromUtf8(archive));
    const CTreeExpandSession::EXPANSION first = session.Expand(item);
    session.GetTree()->Collapse(item);
    const CTreeExpandSession::EXPANSION again = session.Expand(item);
    std::printf("%s: 100000 entries, %zu folders listed, first %.1f ms, again %.1f ms (target < 1000 ms) %s; "
                "%s %.1f ms\n",
                label, first.children, first.ms, again.ms,
                std::max(first.ms, again.ms) < 1000.0 ? "ok" : "SLOWER THAN TARGET", list.c_str(), listTime);
    return 0;
}

} // namespace bench
