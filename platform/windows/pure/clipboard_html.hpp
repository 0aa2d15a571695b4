// The Windows clipboard's "HTML Format" (CF_HTML): UTF-8 text with a header of
// byte offsets (StartHTML, EndHTML, StartFragment, EndFragment) in front of an
// HTML document whose fragment is the copied part. Plain functions without
// <windows.h>, built and tested on every platform.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace corvane::win {

// The clipboard data for the fragment `html`: the header (Version 0.9 and
// each offset as 10 digits, CR LF after every line), then
// "<html><body><!--StartFragment-->" html "<!--EndFragment--></body></html>".
// Without the NUL that ends the clipboard data.
std::string frame_cf_html(std::string_view html);

struct CfHtml {
  std::string document;  // from StartHTML to EndHTML (after the header when StartHTML is -1)
  std::string fragment;  // from StartFragment to EndFragment
  bool operator==(const CfHtml&) const = default;
};

// Reads CF_HTML data up to its first NUL. An error names what is wrong: a
// missing header value, or offsets out of order or beyond the data.
std::expected<CfHtml, std::string> parse_cf_html(std::string_view data);

}  // namespace corvane::win
