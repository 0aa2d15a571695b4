#include "services/control/control_holder.hpp"

#include <fmt/format.h>

#ifndef _WIN32
#include <netinet/tcp.h>
#include <unistd.h>

#include "services/control/socket_owner.hpp"
#include "corvane/host/os_error.hpp"
#endif

namespace corvane {

namespace {

std::string address_text(const asio::ip::tcp::endpoint& endpoint) {
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

}  // namespace

Error held_by_another_user(const asio::ip::tcp::endpoint& endpoint, std::string_view who) {
  return Error(fmt::format("the control port {} is held by a program of another user ({}), not by your Corvane; "
                           "nothing was sent",
                           address_text(endpoint), who));
}

Error holder_unknown(const asio::ip::tcp::endpoint& endpoint, std::string_view why) {
  return Error(fmt::format("cannot tell which program holds the control port {}{}; nothing was sent",
                           address_text(endpoint), why.empty() ? std::string() : fmt::format(" ({})", why)));
}

#ifndef _WIN32

Result<void> check_control_holder(const asio::ip::tcp::endpoint& endpoint) {
  const auto listener = find_tcp_socket(endpoint, {asio::ip::address_v4::any(), 0});
  if (!listener) return std::unexpected(holder_unknown(endpoint, os_error_text(listener.error())));
  if (!*listener || (*listener)->state != TCP_LISTEN || !(*listener)->held())
    return std::unexpected(holder_unknown(endpoint, ""));
  if ((*listener)->uid != ::geteuid())
    return std::unexpected(held_by_another_user(endpoint, fmt::format("uid {}", (*listener)->uid)));
  return {};
}

#endif

}  // namespace corvane
