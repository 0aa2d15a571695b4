#include "services/control/control_holder.hpp"

#include <fmt/format.h>

namespace corvane {

namespace {

std::string address_text(const asio::ip::tcp::endpoint& endpoint) {
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

}  // namespace

Error held_by_another_user(const asio::ip::tcp::endpoint& endpoint, std::string_view who) {
  return Error(
      fmt::format("the control port {} is held by a program of another user ({}), not by your Corvane; "
                  "nothing was sent",
                  address_text(endpoint), who));
}

Error holder_unknown(const asio::ip::tcp::endpoint& endpoint, std::string_view why) {
  // An empty `why` drops its parentheses as well, so the text never shows an empty pair.
  return Error(fmt::format("cannot tell which program holds the control port {}{}; nothing was sent",
                           address_text(endpoint), why.empty() ? std::string() : fmt::format(" ({})", why)));
}

}  // namespace corvane
