#pragma once

#include "platform/CString.h"

// The names both browsers refuse when a file or folder is renamed: empty,
// "." and "..", or holding one of the nine characters the messages list.
namespace ItemNameRules {

inline constexpr const wchar_t* kForbiddenCharacters = L"\\/:*?\"<>|";
inline constexpr const wchar_t* kFileCharactersText =
    L"A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |";
inline constexpr const wchar_t* kFolderCharactersText =
    L"A folder name cannot contain any of the following characters:\n\\ / : * ? \" < > |";

// "." and ".." name no new item: they get the characters' message.
inline bool HasForbiddenCharacters(const CString& name)
{
    return name == L"." || name == L".." || name.FindOneOf(kForbiddenCharacters) >= 0;
}

// The text of the refusal, empty when the name may be used.
inline CString CheckName(const CString& name, bool bFolder)
{
    if (name.IsEmpty())
        return bFolder ? L"You must specify a folder name." : L"You must specify a file name.";
    if (HasForbiddenCharacters(name))
        return bFolder ? kFolderCharactersText : kFileCharactersText;
    return CString();
}

} // namespace ItemNameRules
