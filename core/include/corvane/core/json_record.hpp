// A record of named fields as the file formats read it with json::Reader: an object
// whose known keys are read field by field, unknown keys skipped with their values, a
// known key given twice an error ("duplicate field `version`"), and the required
// fields that are missing reported in field order ("missing field `url`"). Where the
// format allows it the record may also be an array of its values in field order; one
// of another length is an error ("invalid length 3, expected struct Rect with 4
// elements").
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/core/json_reader.hpp"

namespace corvane::json {

template <std::size_t N>
struct Record {
  std::string_view name;  // the expected kind in errors, such as "struct Release"
  std::array<std::string_view, N> fields;
  std::size_t required = N;  // the first `required` fields must be given
  bool array_form = false;
};

// Reads one record; `read_field(std::size_t i)` reads the value of field i.
template <std::size_t N, typename ReadField>
Read<void> read_record(Reader& in, const Record<N>& record, ReadField read_field) {
  if (record.array_form && in.peek_after_space() == '[') {
    std::size_t length = 0;
    auto items = in.list(record.name, [&](std::size_t i) -> Read<void> {
      ++length;
      return i < N ? read_field(i) : in.skip();
    });
    if (!items) return items;
    if (length != N) {
      return in.error("invalid length " + std::to_string(length) + ", expected " + std::string(record.name) + " with " +
                      std::to_string(N) + " elements");
    }
    return {};
  }
  std::array<bool, N> seen{};
  auto members = in.object(record.name, [&](const std::string& key) -> Read<void> {
    std::size_t i = 0;
    while (i < N && record.fields[i] != key) ++i;
    if (i < N && seen[i]) return Reader::unplaced("duplicate field `" + key + "`");
    if (auto separator = in.colon(); !separator) return separator;
    if (i == N) return in.skip();
    seen[i] = true;
    return read_field(i);
  });
  if (!members) return members;
  for (std::size_t i = 0; i < record.required; ++i) {
    if (!seen[i]) return in.error("missing field `" + std::string(record.fields[i]) + "`");
  }
  return {};
}

}  // namespace corvane::json
