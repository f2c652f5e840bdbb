/*
 * Builds and reads the two forms in which a dragged item travels: a tagged text payload for drop
 * targets of this process, and a URI list for exchange with other programs. Each encoder has a
 * decoder that must change along with it. The decoders take raw bytes with a size, copy them into
 * a string and pass over what they cannot read.
 */
#include "veskzip/browsers/VeskDragData.h"

#include <cstring>
#include <glib.h>
#include <unistd.h>

namespace {

constexpr char kPayloadTag[] = "VESKDRAG1";

} // namespace

wxDataFormat GetOwnDragFormat()
{
    static const wxDataFormat format(wxString::Format("application/x-vesk-zip-item-%ld", static_cast<long>(::getpid())));
    return format;
}

wxDataFormat GetUriListFormat()
{
    return wxDataFormat(wxDF_FILENAME);
}

// Tag, process id and tree kind as text lines, then the path's bytes.
std::string EncodeDragPayload(const DRAGPAYLOAD& payload)
{
    // Process 4711, kind 1 and path "/a/b" become the four lines VESKDRAG1, 4711, 1 and /a/b. The
    // path comes last, so a line feed inside it needs no escape: the decoder takes everything
    // after the third line feed.
    std::string bytes = kPayloadTag;
    bytes += '\n' + std::to_string(payload.nProcessId) + '\n' + std::to_string(payload.nTreeKind) + '\n';
    bytes += payload.strPath.ToUtf8();
    return bytes;
}

bool DecodeDragPayload(const void* data, std::size_t size, DRAGPAYLOAD& payload)
{
    if (!data)
        return false;
    const std::string bytes(static_cast<const char*>(data), size);
    const std::size_t tagEnd = bytes.find('\n');
    // The whole first line is compared, so a longer tag such as "VESKDRAG12" fails too.
    if (tagEnd == std::string::npos || bytes.compare(0, tagEnd, kPayloadTag) != 0)
        return false;
    const std::size_t pidEnd = bytes.find('\n', tagEnd + 1);
    if (pidEnd == std::string::npos)
        return false;
    const std::size_t kindEnd = bytes.find('\n', pidEnd + 1);
    if (kindEnd == std::string::npos)
        return false;
    try {
        // Filling a local record leaves payload untouched when a number does not parse or is out
        // of range, which throws, or when the path is empty.
        DRAGPAYLOAD read;
        read.nProcessId = std::stol(bytes.substr(tagEnd + 1, pidEnd - tagEnd - 1));
        read.nTreeKind = std::stoi(bytes.substr(pidEnd + 1, kindEnd - pidEnd - 1));
        read.strPath = CString::FromUtf8(bytes.substr(kindEnd + 1));
        if (read.strPath.IsEmpty())
            return false;
        payload = read;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string MakeUriList(const std::vector<CString>& paths)
{
    std::string list;
    for (const CString& path : paths) {
        gchar* uri = g_filename_to_uri(path.ToUtf8().c_str(), nullptr, nullptr);
        if (!uri)
            continue;
        list += uri;
        list += "\r\n";
        g_free(uri);
    }
    return list;
}

std::vector<CString> ParseUriList(const void* data, std::size_t size)
{
    std::vector<CString> paths;
    if (!data || size == 0)
        return paths;
    // The copy supplies the terminating null that GLib's parser relies on; data is only known to
    // hold size bytes.
    const std::string text(static_cast<const char*>(data), size);
    gchar** uris = g_uri_list_extract_uris(text.c_str());
    for (gchar** uri = uris; uri && *uri; ++uri) {
        // A null result means the URI names no local file. Each filename is freed on its own, the
        // array of URIs as a whole after the loop.
        gchar* filename = g_filename_from_uri(*uri, nullptr, nullptr);
        if (!filename)
            continue;
        paths.push_back(CString::FromUtf8(filename));
        g_free(filename);
    }
    g_strfreev(uris);
    return paths;
}
