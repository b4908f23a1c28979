#pragma once

#include <string>
#include <vector>

// The one of names that word, a name none of them is, most likely meant:
// the nearest at most two edits away (a character added, removed or
// changed, or two neighbours swapped, case aside), and fewer edits away than
// word has characters, so that "s" is not taken for "size"; of names equally
// near, the first. Null when none is that near. The link's reader and the
// capture tool's options say "did you mean ...?" with it.
const char* nearestName(const std::string& word, const std::vector<const char*>& names);
