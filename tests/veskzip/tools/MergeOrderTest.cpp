/*
 * Applies the index lists from MoveSelectedUp and MoveSelectedDown to strings of letters, so that
 * each expected order can be read directly.
 */
#include "veskzip/tools/MergeOrder.h"

#include <gtest/gtest.h>
#include <cctype>
#include <string>

namespace {

// Rows named by letters, the selected ones in upper case: "aBCd".
std::string Apply(const std::string& rows, bool bUp)
{
    std::vector<bool> selected;
    for (char c : rows)
        selected.push_back(std::isupper(static_cast<unsigned char>(c)) != 0);
    // Each entry is the old index of the row that lands there: 1, 2, 0, 3 turns "aBCd" into
    // "BCad".
    const std::vector<std::size_t> order =
        bUp ? MergeOrder::MoveSelectedUp(selected) : MergeOrder::MoveSelectedDown(selected);
    std::string result;
    for (std::size_t index : order)
        result += rows[index];
    return result;
}

} // namespace

TEST(MergeOrder, UpAndDownMoveTheSelectedRows)
{
    struct CASE
    {
        const char* rows;
        bool bUp;
        const char* expected;
    } cases[] = {
        {"aBCd", true, "BCad"},
        {"aBCd", false, "adBC"},
        {"ABc", true, "BAc"},
        {"aBC", false, "aBC"},
        {"ABC", true, "BCA"},
        {"ABC", false, "ABC"},
        {"AbCDe", false, "bAeCD"},
        {"abcd", true, "abcd"},
        {"abcd", false, "abcd"},
        {"", true, ""},
        {"aBcD", true, "BaDc"},
        {"AbCd", false, "bAdC"},
    };
    // The directions differ at the edges: up lets a selected row pass a selected one ("ABC" gives
    // "BCA"), down leaves a block at the end alone.
    for (const CASE& c : cases)
        EXPECT_EQ(Apply(c.rows, c.bUp), c.expected) << c.rows << (c.bUp ? " up" : " down");
}
