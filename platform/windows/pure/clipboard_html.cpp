/*
 * Wraps an HTML fragment in CF_HTML framing and takes such data apart again. Writing works out all
 * four offsets before any text is joined, which is possible because the header's length does not
 * depend on their values. Reading looks the offsets up by name, fills in missing document bounds
 * and checks their order before it cuts out any text. In both directions offsets count bytes from
 * the start of the data, header included.
 */
#include "windows/pure/clipboard_html.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace corvane::win {

namespace {

constexpr std::string_view DOCUMENT_START = "<html><body><!--StartFragment-->";
constexpr std::string_view DOCUMENT_END = "<!--EndFragment--></body></html>";

// The value of "key:" at the start of a header line; nothing when absent or not a number.
std::optional<std::int64_t> header_value(std::string_view header, std::string_view key) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view line = header.substr(at, end - at);
    // The size test makes the index of the colon valid, and the colon keeps a key from matching a
    // longer name that begins with it.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      const std::string_view v = line.substr(key.size() + 1);
      std::int64_t n = 0;
      // Leading zeros and a minus sign are accepted, so "0000000105" gives 105. A space after the
      // colon or a number too large for 64 bits counts as no value.
      const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
      if (r.ec != std::errc() || r.ptr == v.data()) return std::nullopt;
      return n;
    }
    // After a CR this lands on the LF, which yields an empty line that matches no key.
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string frame_cf_html(std::string_view html) {
  constexpr std::string_view layout =
      "Version:0.9\r\nStartHTML:{:010}\r\nEndHTML:{:010}\r\nStartFragment:{:010}\r\nEndFragment:{:010}\r\n";
  // Formatting zeros gives the real length, 105 bytes, as long as each offset fits in 10 digits.
  // For the fragment "hi" the offsets are StartHTML 105, StartFragment 137, EndFragment 139 and
  // EndHTML 171.
  const std::size_t header = fmt::formatted_size(fmt::runtime(layout), 0, 0, 0, 0);
  const std::size_t start_fragment = header + DOCUMENT_START.size();
  const std::size_t end_fragment = start_fragment + html.size();
  const std::size_t end_html = end_fragment + DOCUMENT_END.size();
  std::string out = fmt::format(fmt::runtime(layout), header, end_html, start_fragment, end_fragment);
  out.reserve(end_html);
  out += DOCUMENT_START;
  out += html;
  out += DOCUMENT_END;
  return out;
}

std::expected<CfHtml, std::string> parse_cf_html(std::string_view data) {
  data = data.substr(0, data.find('\0'));
  // The header ends where the document starts; it holds no '<'.
  const std::string_view header = data.substr(0, data.find('<'));
  const auto start_fragment = header_value(header, "StartFragment");
  const auto end_fragment = header_value(header, "EndFragment");
  if (!start_fragment || !end_fragment) return std::unexpected(std::string("the HTML header has no fragment offsets"));
  auto start_html = header_value(header, "StartHTML");
  auto end_html = header_value(header, "EndHTML");
  const auto size = static_cast<std::int64_t>(data.size());
  // -1 (or no value) means the document's bounds are not given.
  if (!start_html || *start_html < 0) start_html = static_cast<std::int64_t>(header.size());
  if (!end_html || *end_html < 0) end_html = size;
  // StartHTML is not negative by now, so this chain also proves the other offsets non-negative and
  // within the data, which the unsigned casts below depend on.
  if (!(*start_html <= *start_fragment && *start_fragment <= *end_fragment && *end_fragment <= *end_html &&
        *end_html <= size)) {
    return std::unexpected(std::string("the HTML offsets are out of order or beyond the data"));
  }
  const auto part = [&](std::int64_t from, std::int64_t to) {
    return std::string(data.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  };
  return CfHtml{part(*start_html, *end_html), part(*start_fragment, *end_fragment)};
}

}  // namespace corvane::win
