#include "services/files/file_sender.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>
#include <fmt/format.h>

#include "corvane/core/path_text.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/core/thread_name.hpp"
#include "corvane/proto/utf8.hpp"
#include "services/files/delivery_probe.hpp"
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

// Chunks read ahead of the connection, at most.
constexpr std::size_t READ_AHEAD_CHUNKS = 8;

// What the reading thread hands over: a chunk, then the digest of them all at the
// end, or the read error.
struct ReadPiece {
  std::vector<std::uint8_t> data;
  std::optional<Sha256Digest> digest;
  std::error_code error;
};

// Reads `file` in chunks of FILE_SEND_CHUNK_SIZE and hashes them, until the end, an
// error, or the channel's receiver is gone.
void read_ahead(SourceFile file, Sender<ReadPiece> out) {
  name_this_thread("corvane-read");
  Sha256 hash;
  for (;;) {
    std::vector<std::uint8_t> buffer(FILE_SEND_CHUNK_SIZE);
    auto got = file.read(buffer);
    if (!got) {
      (void)out.send_blocking(ReadPiece{{}, std::nullopt, got.error()});
      return;
    }
    if (*got == 0) {
      (void)out.send_blocking(ReadPiece{{}, hash.digest(), {}});
      return;
    }
    buffer.resize(*got);
    hash.update(std::span<const std::uint8_t>(buffer));
    if (!out.send_blocking(ReadPiece{std::move(buffer), std::nullopt, {}})) return;
  }
}

// Queues the whole file; its size, or why it stopped.
asio::awaitable<Result<std::uint64_t>> send_file(SendJob& job, std::uint64_t id, const TransferWatch& watch) {
  auto file = SourceFile::open(job.path, job.caller);
  if (!file)
    co_return std::unexpected(Error(fmt::format("opening {}", display_path(job.path)), {os_error_text(file.error())}));
  auto size = file->size();
  if (!size) co_return std::unexpected(os_error(size.error()));

  Message offer = msg::FileOffer{id, offered_name(job.path), *size, job.to};
  if (!co_await job.files.send(std::move(offer))) co_return std::unexpected(channel_closed());

  // The file is read and hashed ahead on a thread of its own, so that neither waits
  // for the other or for the connection.
  auto pieces = make_channel<ReadPiece>(READ_AHEAD_CHUNKS, co_await asio::this_coro::executor);
  std::thread reading(read_ahead, std::move(*file), std::move(pieces.tx));
  struct Joined {
    Receiver<ReadPiece>& rx;
    std::thread& t;
    ~Joined() {
      rx.close();  // a reader still waiting for room stops
      t.join();
    }
  } joined{pieces.rx, reading};
  std::uint64_t offset = 0;
  Sha256Digest digest{};
  for (;;) {
    if (auto failed = watch.failure()) co_return std::unexpected(Error(*failed));
    auto piece = co_await pieces.rx.recv();
    if (!piece) co_return std::unexpected(Error("reading stopped"));
    if (piece->error) co_return std::unexpected(os_error(piece->error));
    if (piece->digest) {
      digest = *piece->digest;
      break;
    }
    const std::size_t n = piece->data.size();
    Message chunk = msg::FileChunk{id, offset, std::move(piece->data)};
    if (!co_await job.files.send(std::move(chunk))) co_return std::unexpected(channel_closed());
    offset += n;
  }
  Message end = msg::FileEnd{id, digest};
  if (!co_await job.files.send(std::move(end))) co_return std::unexpected(channel_closed());
  co_return *size;
}

// After the end message and the probe: the receiver's verdict. `waited` is how
// long the sending took.
asio::awaitable<Result<void>> delivery(TransferWatch& watch, TransferWatch& probe, const SendJob& job,
                                       std::uint64_t size, Clock::duration waited) {
  using namespace asio::experimental::awaitable_operators;
  const auto limit = std::max(job.answer_limit, waited);
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // The transfer's own answers come before the probe's.
    if (auto refused = watch.refused()) co_return std::unexpected(Error(*refused));
    if (auto cancelled = watch.cancelled()) co_return std::unexpected(Error(*cancelled));
    if (probe.refused()) {
      if (watch.accepted()) co_return Result<void>{};
      co_return std::unexpected(Error(fmt::format("no answer to the offer from {}", job.label)));
    }
    if (auto why = probe.cancelled()) co_return std::unexpected(Error(unconfirmed_text(size, job.label, *why)));
    if (auto why = watch.gone() ? watch.gone() : probe.gone())
      co_return std::unexpected(Error(unconfirmed_text(size, job.label, *why)));
    if (Clock::now() >= deadline) {
      if (!watch.accepted()) co_return std::unexpected(Error(fmt::format("no answer to the offer from {}", job.label)));
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
      co_return std::unexpected(Error(unconfirmed_text(size, job.label, fmt::format("no answer in {} s", seconds))));
    }
    co_await (watch.wait_until(deadline) || probe.wait_until(deadline));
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
#ifdef _WIN32
  const std::wstring& wide = last.native();
  // An unpaired surrogate is no Unicode text.
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return "file";
    }
  }
  return utf8_from_wide(wide);
#else
  if (!utf8::is_valid(last.native())) return "file";
  return last.native();
#endif
}

std::string unconfirmed_text(std::uint64_t size, const std::string& label, const std::string& why) {
  return fmt::format("sent {} bytes, but {} did not confirm that the file arrived ({})", size, label, why);
}

asio::awaitable<void> send_request_task(SendJob job) {
  const std::uint64_t id = new_transfer_id();
  auto ex = co_await asio::this_coro::executor;
  auto watch = job.outgoing->track(job.peer, id, ex);
  auto probe = job.outgoing->track(job.peer, id ^ PROBE_ID_BIT, ex, true);
  const auto started = Clock::now();
  auto sent = co_await send_file(job, id, *watch);
  ControlReply reply;
  if (!sent) {
    reply = std::unexpected(sent.error().message());
  } else if (Message asked = delivery_probe(id, job.to); !co_await job.files.send(std::move(asked))) {
    reply = std::unexpected(unconfirmed_text(*sent, job.label, "channel closed"));
  } else if (auto delivered = co_await delivery(*watch, *probe, job, *sent, Clock::now() - started); !delivered) {
    reply = std::unexpected(delivered.error().message());
  } else {
    reply = fmt::format("sent {} bytes to {}", *sent, job.label);
  }
  // A requester that has gone away does not get it.
  (void)job.reply.try_send(std::move(reply));
}

}  // namespace corvane
