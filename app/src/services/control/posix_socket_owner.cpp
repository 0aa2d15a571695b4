#include "services/control/socket_owner.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corvane/core/file_io.hpp"

namespace corvane {
namespace {

// ---- the kernel's answer for one socket (sock_diag) ------------------------------------

void put_address(const asio::ip::address& address, __be32 (&words)[4]) {
  std::memset(words, 0, sizeof words);
  if (address.is_v4()) {
    const auto b = address.to_v4().to_bytes();
    std::memcpy(words, b.data(), b.size());
  } else {
    const auto b = address.to_v6().to_bytes();
    std::memcpy(words, b.data(), b.size());
  }
}

enum class Asked { Found, None, Failed };

// One SOCK_DIAG_BY_FAMILY request for exactly the socket local -> remote.
Asked ask_kernel(const asio::ip::tcp::endpoint& local, const asio::ip::tcp::endpoint& remote, TcpSocketOwner& out,
                 std::error_code& error) {
  OwnedFile fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd.is_open()) {
    error = last_os_error();
    return Asked::Failed;
  }
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = 1;
  // A v6 listener that also takes IPv4 is found through the IPv4 question too.
  message.request.sdiag_family = local.address().is_v4() ? AF_INET : AF_INET6;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  message.request.id.idiag_sport = htons(local.port());
  message.request.id.idiag_dport = htons(remote.port());
  put_address(local.address(), message.request.id.idiag_src);
  put_address(remote.address(), message.request.id.idiag_dst);
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t put;
  do {
    put = ::sendto(fd.get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (put < 0 && errno == EINTR);
  if (put != static_cast<ssize_t>(sizeof message)) {
    error = put < 0 ? last_os_error() : std::make_error_code(std::errc::io_error);
    return Asked::Failed;
  }
  // The kernel answers at once, with one socket or one error.
  alignas(nlmsghdr) std::array<char, 8192> reply{};
  ssize_t got;
  do {
    got = ::recv(fd.get(), reply.data(), reply.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    error = last_os_error();
    return Asked::Failed;
  }
  int left = static_cast<int>(got);
  for (auto* h = reinterpret_cast<const nlmsghdr*>(reply.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
    if (h->nlmsg_type == NLMSG_ERROR) {
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) break;
      const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
      if (e->error == -ENOENT) return Asked::None;
      error = std::error_code(-e->error, std::generic_category());
      return Asked::Failed;
    }
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
    const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    out.uid = m->idiag_uid;
    out.inode = m->idiag_inode;
    out.state = m->idiag_state;
    return Asked::Found;
  }
  error = std::make_error_code(std::errc::bad_message);
  return Asked::Failed;
}

// Whether the kernel answers questions about one TCP socket: asked once, about a
// listener made for the purpose. (It answers "no such socket" both for a socket that
// is not there and when it has no handler for TCP, so the answer alone cannot tell.)
bool kernel_answers() {
  static const bool answers = [] {
    OwnedFile probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe.is_open()) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(probe.get(), 1) != 0 ||
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return false;
    TcpSocketOwner owner;
    std::error_code ignored;
    const asio::ip::tcp::endpoint local{asio::ip::address_v4::loopback(), ntohs(address.sin_port)};
    return ask_kernel(local, {asio::ip::address_v4::any(), 0}, owner, ignored) == Asked::Found && owner.held();
  }();
  return answers;
}

// ---- the kernel's tables as text (/proc/net/tcp, tcp6) ---------------------------------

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

template <typename T>
std::optional<T> number(std::string_view text, int base) {
  T v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// "ADDR:PORT" of the table equals `words` and `port`.
bool same_end(std::string_view field, const std::vector<std::uint32_t>& words, std::uint16_t port) {
  const auto colon = field.find(':');
  if (colon != words.size() * 8) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (number<std::uint32_t>(field.substr(i * 8, 8), 16) != words[i]) return false;
  }
  return number<std::uint32_t>(field.substr(colon + 1), 16) == port;
}

// The fields of one line, split at blanks.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::optional<TcpSocketOwner> socket_owner_in_table(std::string_view table, bool v6,
                                                    const asio::ip::tcp::endpoint& local,
                                                    const asio::ip::tcp::endpoint& remote) {
  const auto local_words = table_words(local.address(), v6);
  const auto remote_words = table_words(remote.address(), v6);
  if (!local_words || !remote_words) return std::nullopt;
  std::size_t pos = table.find('\n');  // the heading
  while (pos != std::string_view::npos && pos < table.size()) {
    const std::size_t end = table.find('\n', pos + 1);
    const std::string_view line = table.substr(pos + 1, (end == std::string_view::npos ? table.size() : end) - pos - 1);
    pos = end;
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
    const auto f = fields(line);
    if (f.size() < 10) continue;
    if (!same_end(f[1], *local_words, local.port()) || !same_end(f[2], *remote_words, remote.port())) continue;
    const auto state = number<std::uint8_t>(f[3], 16);
    const auto uid = number<std::uint32_t>(f[7], 10);
    const auto inode = number<std::uint64_t>(f[9], 10);
    if (!state || !uid || !inode) return std::nullopt;
    return TcpSocketOwner{*uid, *inode, *state};
  }
  return std::nullopt;
}

std::expected<std::optional<TcpSocketOwner>, std::error_code> find_tcp_socket(const asio::ip::tcp::endpoint& local,
                                                                              const asio::ip::tcp::endpoint& remote) {
  if (kernel_answers()) {
    TcpSocketOwner owner;
    std::error_code error;
    switch (ask_kernel(local, remote, owner, error)) {
      case Asked::Found:
        return owner;
      case Asked::None:
        return std::nullopt;
      case Asked::Failed:
        return std::unexpected(error);
    }
  }
  std::error_code error;
  for (const auto& [file, v6] : {std::pair{"/proc/net/tcp", false}, std::pair{"/proc/net/tcp6", true}}) {
    auto table = read_whole_file(file);
    if (!table) {
      if (table.error() != std::errc::no_such_file_or_directory) error = table.error();
      continue;
    }
    if (auto owner = socket_owner_in_table(*table, v6, local, remote)) return owner;
  }
  if (error) return std::unexpected(error);
  return std::nullopt;
}

}  // namespace corvane
