#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <vector>

// Cutting a file into numbered parts (N.001, N.002, ... N.999, N.1000) and
// joining files into one, without a window: the caller shows the progress,
// pumps its events and asks the questions through the hooks, and shows the
// message a run ends with.
class CSplitMerge
{
public:
    // One 256 KiB buffer serves a whole run.
    static constexpr std::size_t kBlockSize = 262144;

    struct HOOKS
    {
        // The first part, or the output, exists: the progress can show.
        std::function<void()> begin;
        // Bytes done of the total; text is the new status line or empty.
        std::function<void(std::uint64_t done, std::uint64_t total, const CString& text)> progress;
        // Runs the event pump after a block; true when a stop was asked for.
        std::function<bool()> pump;
        // Asks whether to interrupt ("Interrupt the splitting?"); true for Yes.
        // On No the caller forgets the stop request.
        std::function<bool()> confirmStop;
    };

    enum RESULT { Finished, Stopped, Failed };

    // The message a failed run ends with (empty after Finished and Stopped).
    CString m_strMessage;
    CString m_strCaption;

    // The part size in bytes of a number in a unit (0 bytes, 1 Kbytes,
    // 2 Mbytes, 3 Gbytes, any other bytes); a product past 64 bits gives
    // the largest number, larger than any file.
    static std::uint64_t PartSizeInBytes(std::uint64_t value, int nUnit);
    // A decimal number of a grouped field (blanks ignored, other characters
    // end it), with the largest number for one past 64 bits.
    static std::uint64_t ParseGroupedNumber(const CString& text);
    // The values of the Split File dialog, as a split takes them: mode 0 by
    // number of parts (at least 1), mode 1 by part size (at least 1,024
    // bytes). False with the message (caption "Vesk-ZIP Archiver") else.
    static bool CheckSplitValues(int nMode, int nParts, std::uint64_t nPartSize, int nUnit, CString& message);
    // done of total as a percentage 0 to 100 (0 when total is 0).
    static int Percent(std::uint64_t done, std::uint64_t total);
    // The path of part k (from 1) of name in folder.
    static CString PartPath(const CString& folder, const CString& name, int nPart);

    // Splits source into parts of nPartSize bytes in folder (nPartSize 0 and
    // nParts > 0: the size follows from the number of parts). No part is
    // ever overwritten or written through a link. A failure keeps the
    // complete parts and removes the one being written; Stopped removes
    // every part.
    RESULT Split(const CString& source, const CString& folder, std::uint64_t nPartSize, int nParts,
                 const HOOKS& hooks);
    // Joins the inputs, in order, into target: written under a temporary
    // name beside it and renamed over it only when every input was joined
    // whole, so a failure or a stop leaves an existing target as it was.
    RESULT Merge(const std::vector<CString>& inputs, const CString& target, const HOOKS& hooks);

private:
    RESULT Fail(const wchar_t* format, const CString& path, const wchar_t* caption);
    bool StopConfirmed(const HOOKS& hooks, bool& bStopped);
    std::vector<char> m_buffer;
};
