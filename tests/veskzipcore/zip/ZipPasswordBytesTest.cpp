/*
 * Checks the byte forms in which a typed ZIP password is tried, their order and the dropping of
 * repeats, and that moving or clearing a password leaves the object empty. Forms turns the result
 * into plain strings, so one comparison covers count, order and bytes.
 */
#include "veskzipcore/zip/ZipPasswordBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Forms(const CString& password)
{
    std::vector<std::string> out;
    for (const CZipPasswordBytes& form : GetZipPasswordForms(password))
        out.emplace_back(reinterpret_cast<const char*>(form.data()), form.size());
    return out;
}

TEST(ZipPasswordBytes, FormsToTryInOrderWithoutRepeats)
{
    // The euro case splits its literals, as in "\x80" "1", because a hex escape takes in every hex
    // digit after it and would swallow the 1.
    struct Case
    {
        const wchar_t* password;
        std::vector<std::string> forms;
    } cases[] = {
        {L"secret", {"secret"}},                              // same bytes in every code page
        {L"", {""}},
        {L"p\u00E4", {"p\xC3\xA4", "p\xE4", "p\x84"}},        // UTF-8, CP1252, CP437
        {L"\u20AC1", {"\xE2\x82\xAC" "1", "\x80" "1"}},       // no euro sign in CP437
        {L"\u2591", {"\xE2\x96\x91", "\xB0"}},                // a CP437 shade, not in CP1252
        {L"\u0451", {"\xD1\x91"}},                            // in neither code page
    };
    for (const Case& c : cases)
        EXPECT_EQ(Forms(c.password), c.forms) << CString(c.password).ToUtf8();
}

TEST(ZipPasswordBytes, MovesAndWipes)
{
    CZipPasswordBytes a("abc");
    CZipPasswordBytes b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(b == "abc");
    b.Clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.data(), nullptr);

    CString typed(L"a rather long password beyond any short-string buffer");
    WipeZipPassword(typed);
    EXPECT_TRUE(typed.IsEmpty());
}

} // namespace
