#include "services/control/caller.hpp"

#include <unistd.h>

#include "services/control/socket_owner.hpp"

namespace corvane {

std::expected<Caller, std::string> identify_caller(const asio::ip::tcp::socket& connection) {
  return identify_caller(connection, ::geteuid());
}

std::expected<Caller, std::string> identify_caller(const asio::ip::tcp::socket& connection, std::uint32_t user) {
  const auto refused = [] { return std::unexpected(std::string(CALLER_REFUSED)); };
  asio::error_code ec;
  const auto ours = connection.local_endpoint(ec);
  if (ec) return refused();
  const auto theirs = connection.remote_endpoint(ec);
  if (ec) return refused();
  // The caller's socket: its local end is our remote end and the other way round.
  const auto owner = find_tcp_socket(theirs, ours);
  if (!owner || !*owner || !(*owner)->held() || (*owner)->uid != user) return refused();
  return Caller{};
}

}  // namespace corvane
