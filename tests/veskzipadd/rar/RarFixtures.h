#pragma once

// Fixtures of the RAR reader's tests: stored RAR 4 and RAR 5 archives from
// make_rar.py, archives made by the rar program, libarchive's sample
// archives (fetched by scripts/setup.sh), listings by 7z and bsdtar, and
// comparison of extracted trees with unrar's.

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
// Compares what bsdtar wrote with what the reader wrote: the same folders,
// files with the same bytes and links with the same text. Empty when equal,
// else the first difference.
std::string CompareTrees(const CString& bsdtarTree, const CString& readerTree);
// Runs unrar x (replacing, with the password or none; only the names that
// match mask when given) in folder (created).
bool ExtractWithUnrar(const CString& archive, const CString& folder, const std::string& password = {},
                      const std::string& mask = {});
// diff -r --no-dereference of the two trees: empty when they are equal,
// else diff's report.
std::string DiffWithUnrar(const CString& unrarTree, const CString& readerTree);
// Whether the rar program is installed (non-free; the set-up tries it).
bool HaveRarProgram();
// Runs rar a -idq arguments... in folder; false (with a failure) when it fails.
bool MakeWithRar(const CString& folder, const std::vector<std::string>& arguments);
// Every path below folder, sorted ("a", "a/b.txt").
std::vector<std::string> TreePaths(const CString& folder);
