#pragma once

// Fixtures of the RAR reader's tests: stored RAR 4 and RAR 5 archives from
// make_rar.py, libarchive's sample archives (fetched by scripts/setup.sh),
// listings by 7z and bsdtar, and comparison of extracted trees.

#include "platform/CString.h"
#include "veskzipadd/veskzipadd.h"

#include <cstdint>
#include <string>
#include <vector>

struct RARITEM
{
    std::string name;
    std::string data;
    bool dir = false;
    bool windows = false; // Windows attributes in place of a Unix mode
    std::uint32_t mode = 0; // 0: the generator's default
};

// Writes archive (version 4 or 5); with volumeSize a volume set
// archive-without-.rar.part1.rar, ... Returns the paths written.
std::vector<CString> MakeRar(int version, const CString& archive, const std::vector<RARITEM>& items,
                             std::size_t volumeSize = 0);

// The folder of libarchive's uuencoded RAR samples; empty when absent.
CString RarSampleFolder();
// Decodes the sample test_read_format_<name>.uu into folder; empty when it is absent.
CString DecodeRarSample(const std::string& name, const CString& folder);

// Paths that `bsdtar -tf` lists, without a trailing "/".
std::vector<std::string> ListWithBsdtar(const CString& archive);
// Runs bsdtar -xf archive -C folder [members] (folder created); false on failure.
bool ExtractWithBsdtar(const CString& archive, const CString& folder, const std::vector<std::string>& members = {});
// Compares what bsdtar wrote with what the reader wrote: the same folders and
// files with the same bytes; a symbolic link of bsdtar's is a small file of
// the reader's holding the link's text. Empty when equal, else the first difference.
std::string CompareTrees(const CString& bsdtarTree, const CString& readerTree);
// Every path below folder, sorted ("a", "a/b.txt").
std::vector<std::string> TreePaths(const CString& folder);
