#pragma once

#include <cstddef>
#include <vector>

// How the merge list's Up and Down move its selected rows. Both take the
// rows' selection in list order and give the new order as the rows' old
// indexes.
namespace MergeOrder {

// From the top down, each selected row below the first trades places with
// the row directly above it; a selected first row stays.
std::vector<std::size_t> MoveSelectedUp(const std::vector<bool>& selected);
// Each run of adjacent selected rows that does not end at the last row moves
// down by one, the row below it moving above it; a run at the end stays.
std::vector<std::size_t> MoveSelectedDown(const std::vector<bool>& selected);

} // namespace MergeOrder
