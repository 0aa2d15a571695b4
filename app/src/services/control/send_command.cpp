#include "services/control/send_command.hpp"

#include <array>
#include <cstdio>

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "corvane/host/os_error.hpp"
#include "corvane/proto/utf8.hpp"
#include "services/control/control_holder.hpp"
#include "services/control/control_port.hpp"
#include "services/control/request_path.hpp"

namespace corvane {
namespace {

constexpr std::size_t REPLY_BUFFER = 8192;
// Replies of the instance are short; a peer that never ends its line must not
// make this process grow without bound.
constexpr std::size_t REPLY_LIMIT = 65536;

// `file` made absolute as the system would read it. Windows resolves "." and ".."
// by text, so they go; elsewhere ".." goes through whatever link precedes it, so only
// "." and doubled separators go and every ".." stays.
std::filesystem::path without_dot_steps(const std::filesystem::path& absolute) {
#ifdef _WIN32
  return absolute.lexically_normal();
#else
  std::filesystem::path out = absolute.root_path();
  for (const auto& step : absolute.relative_path())
    if (!step.empty() && step != ".") out /= step;
  if (!absolute.empty() && !absolute.has_filename() && out != absolute.root_path()) out /= "";
  return out;
#endif
}

}  // namespace

asio::awaitable<Result<std::string>> send_request(asio::ip::tcp::endpoint endpoint, std::filesystem::path file,
                                                  std::optional<std::string> to) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) co_return std::unexpected(os_error(ec));
  absolute = without_dot_steps(absolute);
  // Never a path the line would cut or change: that would name another file.
  auto path_text = request_path_text(absolute);
  if (!path_text) co_return std::unexpected(path_text.error());
  if (to && (to->find_first_of("\t\r\n") != std::string::npos || !utf8::is_valid(*to)))
    co_return std::unexpected(
        Error(fmt::format("cannot send to '{}': a machine name holds no TAB, line end or "
                          "bytes that are not UTF-8",
                          utf8::to_lossy(*to))));

  asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
  co_await socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::unexpected(Error(fmt::format("is Corvane running? ({})", os_error_text(ec))));
  // Only this user's Corvane learns the request.
  if (auto held = check_control_holder(endpoint); !held) co_return std::unexpected(held.error());

  const std::string request = fmt::format("send\t{}\t{}\n", to.value_or(""), *path_text);
  co_await asio::async_write(socket, asio::buffer(request), asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::unexpected(os_error(ec));

  // One line: up to and including the first line feed, or up to the end of the stream.
  std::string line;
  std::array<char, REPLY_BUFFER> buf{};
  while (line.find('\n') == std::string::npos) {
    const std::size_t got =
        co_await socket.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::eof) break;
    if (ec) co_return std::unexpected(os_error(ec));
    line.append(buf.data(), got);
    if (line.size() > REPLY_LIMIT && line.find('\n') == std::string::npos)
      co_return std::unexpected(Error("reply line too long"));
  }
  if (const auto lf = line.find('\n'); lf != std::string::npos) line.resize(lf + 1);
  if (!utf8::is_valid(line)) co_return std::unexpected(Error("stream did not contain valid UTF-8"));

  const std::string_view trimmed = utf8::trim_end_white_space(line);
  const auto tab = trimmed.find('\t');
  if (tab == std::string_view::npos) co_return std::unexpected(Error("no reply"));
  const std::string_view word = trimmed.substr(0, tab);
  const std::string rest(trimmed.substr(tab + 1));
  if (word == "ok") co_return rest;
  co_return std::unexpected(Error(rest));
}

asio::awaitable<Result<void>> send_command(std::filesystem::path file, std::optional<std::string> to) {
  auto reply = co_await send_request(control_endpoint(), std::move(file), std::move(to));
  if (!reply) co_return std::unexpected(reply.error());
  const std::string out = *reply + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  co_return Result<void>{};
}

}  // namespace corvane
