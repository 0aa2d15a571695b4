/*
 * Reads the feed's JSON into Release and Releases values. Both public functions hand document() a
 * record reader; it sets up one json::Reader over the body and runs the record reader on it, and
 * releases() calls release() for each list element. Errors travel up as values and become text
 * with a position only in document().
 */
#include "updates/feed_reader.hpp"

#include <array>
#include <utility>
#include <vector>

#include "corvane/core/json_reader.hpp"
#include "corvane/core/json_record.hpp"

namespace corvane::settings::feed_reader {
namespace {

using json::Read;

Read<Release> release(json::Reader& in) {
  // The callback gets a field's index in this list, so the order of the names must match the order
  // of Release's members, which are filled from `values` by position: "sha256" is index 2 and
  // lands in values[2].
  static constexpr json::Record<5> RELEASE{"struct Release", {"version", "url", "sha256", "released", "notes"}, 3};
  std::array<std::string, 5> values;
  auto read = json::read_record(in, RELEASE, [&](std::size_t i) -> Read<void> {
    auto text = in.string();
    if (!text) return std::unexpected(std::move(text.error()));
    values[i] = std::move(*text);
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return Release{std::move(values[0]), std::move(values[1]), std::move(values[2]), std::move(values[3]),
                 std::move(values[4])};
}

Read<Releases> releases(json::Reader& in) {
  static constexpr json::Record<1> RELEASES{"struct Releases", {"releases"}};
  Releases out;
  auto read = json::read_record(in, RELEASES, [&](std::size_t) {
    return in.list("a sequence", [&](std::size_t) -> Read<void> {
      auto r = release(in);
      if (!r) return std::unexpected(std::move(r.error()));
      out.releases.push_back(std::move(*r));
      return {};
    });
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// The whole document `read` reads, or the error with its position.
template <typename T>
std::expected<T, std::string> document(std::string_view body, Read<T> (*read)(json::Reader&)) {
  json::Reader in(body, json::Nesting::InSkippedValues);
  auto r = in.document([&] { return read(in); });
  if (!r) return std::unexpected(r.error().located());
  return std::move(*r);
}

}  // namespace

std::expected<Release, std::string> read_release(std::string_view body) { return document(body, release); }

std::expected<Releases, std::string> read_releases(std::string_view body) { return document(body, releases); }

}  // namespace corvane::settings::feed_reader
