// Who the program is and what it is built with: the About section and the
// "Third-party software" list, each component with its licence and web address.
#pragma once

#include <span>
#include <string_view>

namespace corvane::settings {

struct Component {
  std::string_view name;
  std::string_view license;
  std::string_view url;  // https
};

// The open-source components of both programs, in the order they are listed.
std::span<const Component> components();

void about_section();
void components_section();

}  // namespace corvane::settings
