#include "veskzip/tools/MergeOrder.h"

#include <numeric>
#include <utility>

namespace MergeOrder {

std::vector<std::size_t> MoveSelectedUp(const std::vector<bool>& selected)
{
    std::vector<std::size_t> order(selected.size());
    std::iota(order.begin(), order.end(), 0);
    // A row moved up leaves the unselected row above it at its old index,
    // so the selection of later indexes is still that of the old list.
    for (std::size_t i = 1; i < selected.size(); ++i)
        if (selected[i])
            std::swap(order[i], order[i - 1]);
    return order;
}

std::vector<std::size_t> MoveSelectedDown(const std::vector<bool>& selected)
{
    const std::size_t count = selected.size();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    for (std::size_t first = 0; first < count;) {
        if (!selected[first]) {
            ++first;
            continue;
        }
        std::size_t end = first;
        while (end < count && selected[end])
            ++end;
        // The run [first, end) moves down one; the row at end goes above it.
        if (end < count) {
            const std::size_t below = order[end];
            for (std::size_t i = end; i > first; --i)
                order[i] = order[i - 1];
            order[first] = below;
            ++end; // the row moved above the run is not part of the next one
        }
        first = end;
    }
    return order;
}

} // namespace MergeOrder
