// One block of the built-in documentation, as the parser makes it and the
// Documentation page draws it. The alternatives are in kind order.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvane::settings {

namespace doc {
struct Heading {
  std::uint8_t level = 1;  // the number of leading '#'
  std::string text;
};
struct Para {
  std::string text;
};
struct List {
  bool ordered = false;
  std::vector<std::string> items;
};
struct Quote {
  std::string text;
};
struct Code {
  std::string text;
};
struct Table {
  std::vector<std::vector<std::string>> rows;
};
}  // namespace doc

using DocBlock = std::variant<doc::Heading, doc::Para, doc::List, doc::Quote, doc::Code, doc::Table>;

}  // namespace corvane::settings
