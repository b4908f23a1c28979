#include "nearest_name.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t MostEdits = 2;

// Edits (a character added, removed, changed, or two neighbours swapped)
// between a and b, ignoring case.
std::size_t editsBetween(const std::string& a, const std::string& b)
{
    const auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    // d[i][j]: the edits between the first i of a and the first j of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                d[i][j] = i + j;
                continue;
            }
            d[i][j] =
                std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

const char* nearestName(const std::string& word, const std::vector<const char*>& names)
{
    const char* nearest = nullptr;
    std::size_t fewest = MostEdits + 1;
    for (const char* name : names) {
        // No fewer edits than the lengths differ by: a long word costs the
        // comparison nothing.
        const std::size_t length = std::strlen(name);
        if ((word.size() > length ? word.size() - length : length - word.size()) > MostEdits) {
            continue;
        }
        const std::size_t edits = editsBetween(word, name);
        if (edits < fewest && edits < word.size()) {
            nearest = name;
            fewest = edits;
        }
    }
    return nearest;
}
