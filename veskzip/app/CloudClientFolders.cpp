/*
 * Finds the user's synchronised and desktop folders by reading small text files and SQLite
 * databases that other programs keep. The text readers go through ReadLines and, for "key = value"
 * files, FindConfigValue; the database readers go through CClientDatabase, which hands out owned
 * copies of column values. Failures along the way become an empty path or false, so callers get no
 * separate error. Some results are checked to be existing folders, while those taken directly from
 * a client's file are mostly returned as written.
 */
#include "veskzip/app/CloudClientFolders.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/Base64Converter.h"

#include <fstream>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// The client files are small; anything longer is not what we look for.
constexpr std::streamsize kMaxClientFile = 1 << 20;

// The lines of a small text file without their line ends; false when it cannot be read.
bool ReadLines(const CString& path, std::vector<std::string>& lines)
{
    // An empty file gives true with no lines, so callers check the count before indexing.
    // "a\r\nb\n" gives "a" and "b": the final line end starts no further line.
    lines.clear();
    std::ifstream file(NativePath(path), std::ios::binary);
    if (!file)
        return false;
    std::string text;
    char block[4096];
    // The last, short block sets the stream's fail state but still has a count above zero, so the
    // loop tests gcount and not the stream. A file beyond the limit is cut there, not refused.
    while (text.size() < static_cast<std::size_t>(kMaxClientFile) && file.read(block, sizeof block).gcount() > 0)
        text.append(block, static_cast<std::size_t>(file.gcount()));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

CString FolderIfExists(const CString& path)
{
    // An empty path is ruled out first, so a missing home folder passes through as an empty
    // result.
    return !path.IsEmpty() && IsFolderPath(path) ? path : CString();
}

CString BelowHome(const wchar_t* name)
{
    CString home = GetHomeFolder();
    return home.IsEmpty() ? CString() : JoinPath(home, name);
}

// Blanks and one pair of double quotes around a configuration value go.
std::string Unquote(std::string value)
{
    // Blanks go before the quotes are looked at, so those inside the quotes survive: a value of
    // "My Files " in quotes keeps its last blank.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && blank(value.front()))
        value.erase(value.begin());
    while (!value.empty() && blank(value.back()))
        value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// The unquoted value of the first "key = value" line for key; false when
// no line names it.
bool FindConfigValue(const std::vector<std::string>& lines, const std::string& key, std::string& value)
{
    for (const std::string& line : lines) {
        // Only the first "=" splits the line, so the value may hold more of them. A line starting
        // with "#" does not match, as the "#" stays part of its key.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && Unquote(line.substr(0, equals)) == key) {
            value = Unquote(line.substr(equals + 1));
            return true;
        }
    }
    return false;
}

// A read-only SQLite database, closed when the object goes.
class CClientDatabase
{
public:
    explicit CClientDatabase(const CString& path)
    {
        // The path is tested first, so a client that is not installed costs no open attempt.
        // Without SQLite's mutex, a connection must not be used by two threads at once.
        if (!PathExists(path) ||
            sqlite3_open_v2(path.ToUtf8().c_str(), &m_pDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
                SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed.
            // Closing a null handle does nothing, which the destructor relies on too.
            sqlite3_close(m_pDb);
            m_pDb = nullptr;
        }
    }
    ~CClientDatabase() { sqlite3_close(m_pDb); }
    CClientDatabase(const CClientDatabase&) = delete;
    CClientDatabase& operator=(const CClientDatabase&) = delete;

    bool IsOpen() const { return m_pDb != nullptr; }

    // Copies made by sqlite3_value_dup belong to the caller and must be released with
    // sqlite3_value_free, not with delete.
    struct ValueFree
    {
        void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
    };
    using Value = std::unique_ptr<sqlite3_value, ValueFree>;

    // The first column of every row of the statement, with its one
    // parameter bound when given; empty on any error.
    std::vector<Value> Column(const char* sql) const
    {
        return Run(sql, [](sqlite3_stmt*) { return SQLITE_OK; });
    }
    std::vector<Value> Column(const char* sql, const sqlite3_value* parameter) const
    {
        return Run(sql, [parameter](sqlite3_stmt* s) { return sqlite3_bind_value(s, 1, parameter); });
    }
    std::vector<Value> Column(const char* sql, sqlite3_int64 parameter) const
    {
        return Run(sql, [parameter](sqlite3_stmt* s) { return sqlite3_bind_int64(s, 1, parameter); });
    }

private:
    // Prepares, binds and steps one statement for all the Column overloads. With no open database
    // it returns no values, so callers can query without asking IsOpen first.
    template <typename Bind>
    std::vector<Value> Run(const char* sql, Bind bind) const
    {
        std::vector<Value> values;
        sqlite3_stmt* statement = nullptr;
        if (m_pDb && sqlite3_prepare_v2(m_pDb, sql, -1, &statement, nullptr) == SQLITE_OK &&
            bind(statement) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // A column value is valid only until the next step or finalize. The copy outlives
                // the statement and can be bound to a query on another database, as
                // ReadSugarSyncFolders does.
                if (sqlite3_value* copy = sqlite3_value_dup(sqlite3_column_value(statement, 0)))
                    values.emplace_back(copy);
            }
        }
        // Reached on every path, also when prepare failed and the statement is null, which SQLite
        // accepts.
        sqlite3_finalize(statement);
        return values;
    }

    sqlite3* m_pDb = nullptr;
};

CString ValueText(sqlite3_value* value)
{
    // The text is fetched before the byte count, because the conversion to UTF-8 can change the
    // length. An SQL NULL gives an empty text.
    const unsigned char* text = sqlite3_value_text(value);
    if (!text)
        return CString();
    return CString::FromUtf8(std::string_view(reinterpret_cast<const char*>(text),
                                              static_cast<std::size_t>(sqlite3_value_bytes(value))));
}

// The text of a SugarSync record blob: zero bytes before the last byte read
// as "?", the last byte dropped.
CString BlobText(sqlite3_value* value)
{
    const void* data = sqlite3_value_blob(value);
    int size = sqlite3_value_bytes(value);
    if (!data || size <= 0)
        return CString();
    // The bytes 41 00 42 00 (hex) become "A?B". The size test above keeps the subtraction from
    // going below zero.
    std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(size) - 1);
    for (char& byte : bytes)
        if (byte == '\0')
            byte = '?';
    return CString::FromUtf8(bytes);
}

// The synchronised folder that a record text names for the client path p
// ("W:..." with L characters from the ":" on), or empty.
CString FindSyncedFolder(const CString& text, const CString& clientPath)
{
    // With the client path "W:/Docs" and the text "W:/Docs?C:/Docs", the head is "W" and the tail
    // ":/Docs". The tail occurs again at 9, so the seven characters from 8 on, "C:/Docs", are the
    // result.
    int colon = clientPath.Find(L':');
    if (colon < 0)
        return CString();
    CString head = clientPath.Left(colon);
    const int length = clientPath.GetLength() - colon;
    int at = text.Find(head.GetString());
    if (at < 0)
        return CString();
    // The tail is taken from the record and not from the client path, so the second search looks
    // for the characters exactly as the record spells them.
    CString tail = text.Mid(at + head.GetLength(), length);
    // An empty tail would match at any position, so it ends the search here.
    if (tail.IsEmpty())
        return CString();
    int again = text.Find(tail.GetString(), at + head.GetLength() + tail.GetLength());
    if (again < 1)
        return CString();
    return text.Mid(again - 1, length + 1);
}

} // namespace

CString GetOneDriveFolder()
{
    const CString home = GetHomeFolder();
    std::vector<CString> configs;
    if (CString config = GetAppDataFolder(); !config.IsEmpty())
        configs.push_back(config + L"/onedrive/config");
    // The second candidate is left out when it is the same file as the first.
    if (!home.IsEmpty() && (configs.empty() || configs.front() != home + L"/.config/onedrive/config"))
        configs.push_back(home + L"/.config/onedrive/config");
    for (const CString& config : configs) {
        std::vector<std::string> lines;
        if (!ReadLines(config, lines))
            continue;
        std::string folder;
        if (FindConfigValue(lines, "sync_dir", folder)) {
            if (folder == "~" || folder.starts_with("~/")) {
                if (home.IsEmpty())
                    return CString();
                // With the home folder /home/u, "~/Cloud" becomes "/home/u/Cloud". A form such as
                // "~name" is not expanded.
                folder = home.ToUtf8() + folder.substr(1);
            }
            return CString::FromUtf8(folder);
        }
        // The first readable config decides: if it has no sync_dir, the other one is not tried and
        // the default folder is used.
        break;
    }
    return FolderIfExists(BelowHome(L"OneDrive"));
}

CString GetDropboxFolder()
{
    std::vector<std::string> lines;
    CString home = GetHomeFolder();
    // The path is on the second line, so a file with fewer than two lines counts as not holding
    // it.
    if (home.IsEmpty() || !ReadLines(home + L"/.dropbox/host.db", lines) || lines.size() < 2)
        return CString();
    std::string folder;
    Base64Converter::Decode(lines[1], folder);
    return CString::FromUtf8(folder);
}

CString GetGoogleDriveFolder()
{
    CString data = GetLocalAppDataFolder();
    if (data.IsEmpty())
        return CString();
    CString path = data + L"/Google/Drive/sync_config.db";
    if (!PathExists(path))
        path = data + L"/Google/Drive/user_default/sync_config.db";
    CClientDatabase db(path);
    // A missing or unreadable database simply gives no rows here, so it needs no check of its own.
    auto values = db.Column("select data_value from data where entry_key = 'local_sync_root_path'");
    if (values.empty())
        return CString();
    CString folder = ValueText(values.front().get());
    if (folder.Left(4) == L"\\\\?\\")
        folder = folder.Mid(4);
    return folder;
}

CString GetBoxFolder()
{
    CString data = GetLocalAppDataFolder();
    std::vector<std::string> lines;
    if (!data.IsEmpty() && ReadLines(data + L"/Box Sync/sync_root_folder.txt", lines))
        return lines.empty() ? CString() : CString::FromUtf8(lines.front());
    return FolderIfExists(BelowHome(L"Box"));
}

CString GetiCloudDriveFolder()
{
    return FolderIfExists(BelowHome(L"iCloudDrive"));
}

CString GetSugarSyncIcon()
{
    return CString();
}

bool ReadSugarSyncFolders(CStringArray& folders)
{
    // Joins two databases by hand: values found for the root folders in the first select rows in
    // the second, whose client paths are then looked up in a record of the first. A missing second
    // database gives no rows and so the result false.
    CString data = GetLocalAppDataFolder();
    if (data.IsEmpty())
        return false;
    CClientDatabase volumes(data + L"/SugarSync/lvol.db/default_db.sqlite");
    if (!volumes.IsOpen())
        return false;
    // The datastore ids of the root folders.
    std::vector<CClientDatabase::Value> stores;
    for (const auto& id :
         volumes.Column("select id from ScDatastoreObject where typename = 'ScCollection.ScFolder.ScRootFolder.'")) {
        for (auto& p : volumes.Column("select p from ScBase where id = ?", id.get()))
            stores.push_back(std::move(p));
    }
    CClientDatabase links(data + L"/SugarSync/fslink.db/default_db.sqlite");
    // The caller's array may already hold folders, so success is measured by growth and not by
    // size.
    const int before = folders.GetSize();
    for (const auto& store : stores) {
        for (const auto& info : links.Column("select id from ScFsInfo where dsid = ?", store.get())) {
            for (const auto& p : links.Column("select p from ScBase where id = ?", info.get())) {
                CString clientPath = ValueText(p.get());
                // FindSyncedFolder needs the colon, so such a path is dropped before two more
                // queries are spent on it.
                if (clientPath.Find(L':') < 0)
                    continue;
                auto records = volumes.Column("select id from ScBase where p = ?", store.get());
                if (records.empty())
                    continue;
                const sqlite3_int64 id = sqlite3_value_int64(records.front().get());
                auto blobs = volumes.Column("select data from ScBase where id = ?", id);
                if (blobs.empty())
                    continue;
                CString folder = FindSyncedFolder(BlobText(blobs.front().get()), clientPath);
                if (!folder.IsEmpty())
                    folders.Add(folder);
            }
        }
    }
    return folders.GetSize() > before;
}

CString GetXdgUserFolder(const wchar_t* pszKey)
{
    const CString home = GetHomeFolder();
    const std::string key = "XDG_" + CString(pszKey).ToUtf8() + "_DIR";
    CString folder;
    std::vector<std::string> lines;
    std::string value;
    if (CString config = GetAppDataFolder(); !config.IsEmpty() && ReadLines(config + L"/user-dirs.dirs", lines) &&
                                             FindConfigValue(lines, key, value)) {
        // "$HOME/Music" keeps "/Music" after the five characters of "$HOME". Any other relative
        // value is ignored and leaves the folder empty.
        if (value == "$HOME" || value.starts_with("$HOME/"))
            folder = home.IsEmpty() ? CString() : home + CString::FromUtf8(value.substr(5));
        else if (value.starts_with("/"))
            folder = CString::FromUtf8(value);
    }
    if (folder.IsEmpty() && key == "XDG_DESKTOP_DIR")
        folder = BelowHome(L"Desktop");
    // Trailing slashes go before the comparison below, so "$HOME/" also counts as the home folder.
    // The length test keeps a lone "/" intact.
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == L'/')
        folder.Delete(folder.GetLength() - 1);
    return folder == home ? CString() : FolderIfExists(folder);
}
