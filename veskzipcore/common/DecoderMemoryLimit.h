#pragma once

#include <cstdint>

// The most memory an xz or LZMA decoder may take. Their headers claim the
// dictionary (up to 4 GiB) before a byte of data can be checked, so a small
// hostile file could otherwise make the reader allocate gigabytes.
constexpr std::uint64_t kDecoderMemoryLimit = std::uint64_t(1) << 30;

// The reader's detailed text when data needs more than the limit.
constexpr const wchar_t* kErrorDecoderMemoryLimit =
    L"(The compressed data needs more memory than the decoder's limit of 1 GiB.)";
