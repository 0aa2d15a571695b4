#include "services/files/file_sender.hpp"

#include <atomic>
#include <vector>

#include <asio/this_coro.hpp>
#include <fmt/format.h>

#include "corvane/core/path_text.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/proto/utf8.hpp"
#include "services/files/transfer_files.hpp"
#include "shell/os_error.hpp"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> transfer_counter{0};

Error channel_closed() { return Error("channel closed"); }

// Queues the whole file; its size, or why it stopped.
asio::awaitable<Result<std::uint64_t>> send_file(SendJob& job, std::uint64_t id, const TransferWatch& watch) {
  auto file = SourceFile::open(job.path, job.caller);
  if (!file)
    co_return std::unexpected(Error(fmt::format("opening {}", display_path(job.path)), {os_error_text(file.error())}));
  auto size = file->size();
  if (!size) co_return std::unexpected(os_error(size.error()));

  Message offer = msg::FileOffer{id, offered_name(job.path), *size, job.to};
  if (!co_await job.files.send(std::move(offer))) co_return std::unexpected(channel_closed());

  std::vector<std::uint8_t> buffer(FILE_CHUNK_SIZE);
  Sha256 hash;
  std::uint64_t offset = 0;
  for (;;) {
    if (auto failed = watch.failure()) co_return std::unexpected(Error(*failed));
    auto got = file->read(buffer);
    if (!got) co_return std::unexpected(os_error(got.error()));
    if (*got == 0) break;
    const std::span<const std::uint8_t> bytes(buffer.data(), *got);
    hash.update(bytes);
    Message chunk = msg::FileChunk{id, offset, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    if (!co_await job.files.send(std::move(chunk))) co_return std::unexpected(channel_closed());
    offset += *got;
  }
  Message end = msg::FileEnd{id, hash.digest()};
  if (!co_await job.files.send(std::move(end))) co_return std::unexpected(channel_closed());
  co_return *size;
}

// After the end message: the receiver's verdict.
asio::awaitable<Result<void>> delivery(TransferWatch& watch, const SendJob& job) {
  const auto ended = Clock::now();
  const auto quiet_until = ended + job.quiet;
  const auto answer_by = ended + job.answer_limit;
  for (;;) {
    if (auto failed = watch.failure()) co_return std::unexpected(Error(*failed));
    const bool accepted = watch.accepted();
    const auto next = accepted ? quiet_until : answer_by;
    if (Clock::now() >= next) {
      if (accepted) co_return Result<void>{};
      co_return std::unexpected(Error(fmt::format("no answer to the offer from {}", job.label)));
    }
    co_await watch.wait_until(next);
  }
}

}  // namespace

std::uint64_t make_transfer_id(std::uint64_t unix_ns, std::uint64_t counter, std::uint32_t pid) {
  return unix_ns ^ ((counter << 48) | pid);
}

std::uint64_t new_transfer_id() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
#ifdef _WIN32
  const auto pid = static_cast<std::uint32_t>(::_getpid());
#else
  const auto pid = static_cast<std::uint32_t>(::getpid());
#endif
  return make_transfer_id(static_cast<std::uint64_t>(ns), transfer_counter.fetch_add(1), pid);
}

std::string offered_name(const std::filesystem::path& path) {
  const std::filesystem::path last = path.filename();
  if (last.empty()) return "file";
  // A name that is not valid Unicode is still the file the user chose: offered with
  // U+FFFD where it cannot be read.
#ifdef _WIN32
  return utf8_from_wide(last.native());
#else
  return utf8::to_lossy(last.native());
#endif
}

asio::awaitable<void> send_request_task(SendJob job) {
  const std::uint64_t id = new_transfer_id();
  auto ex = co_await asio::this_coro::executor;
  auto watch = job.outgoing->track(job.peer, id, ex);
  auto sent = co_await send_file(job, id, *watch);
  ControlReply reply;
  if (!sent) {
    reply = std::unexpected(sent.error().message());
  } else if (auto delivered = co_await delivery(*watch, job); !delivered) {
    reply = std::unexpected(delivered.error().message());
  } else {
    reply = fmt::format("sent {} bytes to {}", *sent, job.label);
  }
  // A requester that has gone away does not get it.
  (void)job.reply.try_send(std::move(reply));
}

}  // namespace corvane
