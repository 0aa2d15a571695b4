// Dotted version texts: how they are read and which of two is newer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "updates/release.hpp"

namespace corvane::settings {

// One component between dots: trimmed of Unicode white space; empty, a lone "+" or
// "-", anything but ASCII digits after an optional single "+", or a value above the
// largest unsigned 64-bit number reads as 0. Leading zeros are allowed.
std::uint64_t version_component(std::string_view text);

// Every piece between dots (empty pieces included) as a number; never empty.
std::vector<std::uint64_t> parse_version(std::string_view text);

// True when `a` is newer than `b`: the first differing component decides; when one
// list is a prefix of the other, the longer one is newer. Equal versions: false.
bool compare_versions(std::string_view a, std::string_view b);

// Newest first; releases whose versions compare equal keep their order.
void sort_releases(std::vector<Release>& releases);

}  // namespace corvane::settings
