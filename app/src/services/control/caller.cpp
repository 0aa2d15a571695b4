/*
 * Ties an accepted control connection to the program at its far end and decides whether that
 * program may be served. Both platforms read the connection's two endpoints, swap them to get the
 * caller's own socket, and look that up in the system's TCP tables. On Linux the row's uid must
 * equal this process's effective uid. On Windows the row gives a process id, whose token is
 * duplicated and kept in the `Caller`. A step that fails on the way ends in `CALLER_REFUSED`, so
 * the reply does not tell which one it was.
 */
#include "services/control/caller.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>
#else
#include <unistd.h>

#include "corvane/core/file_io.hpp"
#endif

namespace corvane {

#ifndef _WIN32
namespace {

// The kernel prints each 32-bit word of an address as the number its bytes make in
// this machine's order, in upper-case hexadecimal.
std::uint32_t native_word(const unsigned char* bytes) {
  std::uint32_t w;
  std::memcpy(&w, bytes, 4);
  return w;
}

// The words of `address` as the table of `v6` prints them; nothing when the
// address cannot appear there (IPv6 in the IPv4 table).
std::optional<std::vector<std::uint32_t>> table_words(const asio::ip::address& address, bool v6) {
  if (!v6) {
    if (!address.is_v4()) return std::nullopt;
    const auto b = address.to_v4().to_bytes();
    return std::vector<std::uint32_t>{native_word(b.data())};
  }
  const auto b = address.is_v4() ? asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes()
                                 : address.to_v6().to_bytes();
  return std::vector<std::uint32_t>{native_word(b.data()), native_word(b.data() + 4), native_word(b.data() + 8),
                                    native_word(b.data() + 12)};
}

std::optional<std::uint32_t> hex(std::string_view text) {
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  // The whole text must be one number that fits 32 bits: empty text, a stray character at the end
  // or a ninth significant digit gives nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// "ADDR:PORT" of the table equals `words` and `port`.
bool same_end(std::string_view field, const std::vector<std::uint32_t>& words, std::uint16_t port) {
  const auto colon = field.find(':');
  // The colon must stand at 8 (IPv4) or 32 (IPv6). This also rejects a field without a colon and
  // keeps the `substr` calls below within the field.
  if (colon != words.size() * 8) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // An empty optional equals no value, so a word that does not parse counts as a mismatch. The
    // port below is compared the same way: 24851 matches "6113".
    if (hex(field.substr(i * 8, 8)) != words[i]) return false;
  }
  return hex(field.substr(colon + 1)) == port;
}

// The fields of one line, split at blanks.
std::vector<std::string_view> fields(std::string_view line) {
  // The views point into the caller's text and are valid only as long as it is.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    // Blanks at the end of the line leave `i` equal to `start`, and no empty field is added.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::optional<std::uint32_t> socket_owner_in_table(std::string_view table, bool v6,
                                                   const asio::ip::tcp::endpoint& local,
                                                   const asio::ip::tcp::endpoint& remote) {
  const auto local_words = table_words(local.address(), v6);
  const auto remote_words = table_words(remote.address(), v6);
  if (!local_words || !remote_words) return std::nullopt;
  // `pos` stays on the line feed before the next row. A table without a line feed has no rows, and
  // the loop is skipped.
  std::size_t pos = table.find('\n');  // the heading
  while (pos != std::string_view::npos && pos < table.size()) {
    const std::size_t end = table.find('\n', pos + 1);
    const std::string_view line = table.substr(pos + 1, (end == std::string_view::npos ? table.size() : end) - pos - 1);
    // Moved on before the `continue`s below, which would otherwise repeat this row forever. After
    // a last row without a line feed it becomes `npos` and ends the loop.
    pos = end;
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
    const auto f = fields(line);
    // The uid is field 7 counted from 0, so a shorter row cannot be used.
    if (f.size() < 8) continue;
    // Both ends must match, since many connections can share one local address and port.
    if (!same_end(f[1], *local_words, local.port()) || !same_end(f[2], *remote_words, remote.port())) continue;
    std::uint32_t uid = 0;
    auto [p, ec] = std::from_chars(f[7].data(), f[7].data() + f[7].size(), uid);
    if (ec != std::errc() || p != f[7].data() + f[7].size()) return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

std::expected<Caller, std::string> identify_caller(const asio::ip::tcp::socket& connection) {
  asio::error_code ec;
  const auto ours = connection.local_endpoint(ec);
  if (ec) return std::unexpected(std::string(CALLER_REFUSED));
  const auto theirs = connection.remote_endpoint(ec);
  if (ec) return std::unexpected(std::string(CALLER_REFUSED));
  // The caller's socket: its local end is our remote end and the other way round.
  for (const auto& [file, v6] : {std::pair{"/proc/net/tcp", false}, std::pair{"/proc/net/tcp6", true}}) {
    auto table = read_whole_file(file);
    if (!table) continue;
    if (auto uid = socket_owner_in_table(*table, v6, theirs, ours)) {
      if (*uid == ::geteuid()) return Caller{};
      // The first table that lists the socket decides; a different uid there is not looked up
      // again in the other table.
      break;
    }
  }
  return std::unexpected(std::string(CALLER_REFUSED));
}

#else

namespace {

struct HandleCloser {
  void operator()(void* h) const {
    // Windows calls report failure with either value, and a `shared_ptr` runs its deleter even for
    // null.
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// The process that owns the IPv4 TCP connection from `local` to `remote`.
std::optional<DWORD> tcp_owner(const asio::ip::tcp::endpoint& local, const asio::ip::tcp::endpoint& remote) {
  if (!local.address().is_v4() || !remote.address().is_v4()) return std::nullopt;
  std::vector<unsigned char> buffer(16384);
  // The table can grow between two calls, so the buffer gets the size asked for plus 4096 spare
  // bytes. After four tries that were all too small the owner counts as unknown.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Set anew on each try, because the call overwrites it with the size it needs.
    ULONG size = static_cast<ULONG>(buffer.size());
    const DWORD rc = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    if (rc == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(size + 4096);
      continue;
    }
    if (rc != NO_ERROR) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    const auto local_bytes = local.address().to_v4().to_bytes();
    const auto remote_bytes = remote.address().to_v4().to_bytes();
    DWORD local_addr, remote_addr;
    std::memcpy(&local_addr, local_bytes.data(), 4);
    std::memcpy(&remote_addr, remote_bytes.data(), 4);
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = table->table[i];
      // Row addresses are in network byte order, like the bytes copied above, and compare
      // directly. Ports are too, in the low 16 bits, so they are swapped first: 24851 (0x6113) is
      // read as 0x1361 on a little-endian machine.
      if (row.dwLocalAddr == local_addr && ntohs(static_cast<u_short>(row.dwLocalPort)) == local.port() &&
          row.dwRemoteAddr == remote_addr && ntohs(static_cast<u_short>(row.dwRemotePort)) == remote.port())
        return row.dwOwningPid;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::expected<Caller, std::string> identify_caller(const asio::ip::tcp::socket& connection) {
  const auto refused = [] { return std::unexpected(std::string(CALLER_REFUSED)); };
  asio::error_code ec;
  const auto ours = connection.local_endpoint(ec);
  if (ec) return refused();
  const auto theirs = connection.remote_endpoint(ec);
  if (ec) return refused();
  const auto pid = tcp_owner(theirs, ours);
  if (!pid) return refused();
  std::unique_ptr<void, HandleCloser> process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
  if (!process) return refused();
  HANDLE primary = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_DUPLICATE, &primary)) return refused();
  // Takes ownership before the next call, so that a failed duplication still closes the token.
  std::unique_ptr<void, HandleCloser> primary_owner(primary);
  HANDLE impersonation = nullptr;
  // The duplicate is a token a thread can impersonate with, and it stays open after `primary` is
  // closed on return.
  if (!DuplicateTokenEx(primary, TOKEN_QUERY | TOKEN_IMPERSONATE, nullptr, SecurityImpersonation, TokenImpersonation,
                        &impersonation))
    return refused();
  return Caller{std::shared_ptr<void>(impersonation, HandleCloser{})};
}

#endif

}  // namespace corvane
