#include "services/control/caller.hpp"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include "services/control/socket_owner.hpp"
#include "services/control/win32_process_user.hpp"

namespace corvane {
namespace {

struct HandleCloser {
  void operator()(void* h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::uint64_t filetime_of(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The process's token, for impersonation; null when it is out of reach.
std::shared_ptr<void> impersonation_token(HANDLE process) {
  HANDLE primary = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY | TOKEN_DUPLICATE, &primary)) return nullptr;
  Handle primary_owner(primary);
  HANDLE impersonation = nullptr;
  if (!DuplicateTokenEx(primary, TOKEN_QUERY | TOKEN_IMPERSONATE, nullptr, SecurityImpersonation, TokenImpersonation,
                        &impersonation))
    return nullptr;
  return std::shared_ptr<void>(impersonation, HandleCloser{});
}

}  // namespace

std::expected<Caller, std::string> identify_caller(const asio::ip::tcp::socket& connection) {
  const auto refused = [] { return std::unexpected(std::string(CALLER_REFUSED)); };
  asio::error_code ec;
  const auto ours = connection.local_endpoint(ec);
  if (ec) return refused();
  const auto theirs = connection.remote_endpoint(ec);
  if (ec) return refused();
  // The caller's socket: its local end is our remote end and the other way round. A
  // closed one is no longer established, and 0 and 4 are the system's own ids.
  const auto first = find_tcp_socket(theirs, ours);
  if (!first || !*first || (*first)->state != MIB_TCP_STATE_ESTAB || (*first)->pid == 0 || (*first)->pid == 4)
    return refused();
  const DWORD pid = (*first)->pid;
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (!process) return refused();
  // Still running, and not a newer program that got an exited one's id.
  if (WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return refused();
  if ((*first)->created != 0) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user) || filetime_of(created) > (*first)->created)
      return refused();
  }
  // While the process is held open its id cannot pass to another program: the
  // connection must still be its own.
  const auto again = find_tcp_socket(theirs, ours);
  if (!again || !*again || (*again)->pid != pid || (*again)->state != MIB_TCP_STATE_ESTAB) return refused();

  if (auto token = impersonation_token(process.get())) return Caller{std::move(token)};
  // An elevated program of this instance's own user, when this instance is not
  // elevated: served with this instance's rights, which are that user's.
  const auto caller_user = process_user(process.get(), pid);
  const auto this_user = own_user();
  if (caller_user && this_user && same_sid(*caller_user, *this_user)) return Caller{};
  return refused();
}

}  // namespace corvane
