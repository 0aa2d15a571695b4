#include "services/files/file_sender.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "corvane/core/path_text.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/core/thread_name.hpp"
#include "corvane/core/thread_priority.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/host/own_process.hpp"
#include "corvane/proto/utf8.hpp"
#include "services/files/delivery_probe.hpp"
#include "services/files/transfer_files.hpp"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> transfer_counter{0};

Error channel_closed() { return Error("channel closed"); }

// Why the transfer failed, as far as the watch knows: the receiver's refusal or
// cancel (named), or why the connection ended.
std::optional<std::string> failure_text(const SendJob& job, const TransferWatch& watch) {
  if (auto refused = watch.refused()) return refused_text(job.label, *refused);
  if (auto cancelled = watch.cancelled()) return cancelled_text(job.label, *cancelled);
  return watch.gone();
}

// The queue closed: the connection is gone. Why, once the role has told it (it does
// as it notices the connection's end), else "channel closed".
asio::awaitable<std::string> closed_text(const SendJob& job, TransferWatch& watch) {
  const auto deadline = Clock::now() + job.end_reason_wait;
  // Bounded by the deadline.
  while (!failure_text(job, watch) && Clock::now() < deadline) co_await watch.wait_until(deadline);
  co_return failure_text(job, watch).value_or(channel_closed().message());
}

// Queues `message` on the file queue: an error once the connection has taken none
// of the queue's messages for the stall limit, or when the queue is closed.
asio::awaitable<Result<void>> queue_message(SendJob& job, TransferWatch& watch, Message message) {
  for (;;) {
    const std::uint64_t taken = job.files.taken();
    const auto status = co_await job.files.send_until_kept(message, Clock::now() + job.stall_limit);
    if (status == SendStatus::Ok) co_return Result<void>{};
    if (status == SendStatus::Closed) co_return std::unexpected(Error(co_await closed_text(job, watch)));
    // Others' messages went meanwhile: the connection moves, only slowly.
    if (job.files.taken() == taken) co_return std::unexpected(Error(stalled_text(job.label, job.stall_limit)));
  }
}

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
// error, or the channel's receiver is gone. Below the threads that carry input: on
// a busy computer the pointer goes first.
void read_ahead(SourceFile file, Sender<ReadPiece> out) {
  name_this_thread("corvane-read");
  lower_this_thread_priority();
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
asio::awaitable<Result<std::uint64_t>> send_file(SendJob& job, std::uint64_t id, TransferWatch& watch) {
  auto file = SourceFile::open(job.path, job.caller);
  if (!file)
    co_return std::unexpected(Error(fmt::format("opening {}", display_path(job.path)), {os_error_text(file.error())}));
  auto size = file->size();
  if (!size) co_return std::unexpected(os_error(size.error()));

  Message offer = msg::FileOffer{id, offered_name(job.path), *size, job.to};
  if (auto queued = co_await queue_message(job, watch, std::move(offer)); !queued)
    co_return std::unexpected(queued.error());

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
    if (auto failed = failure_text(job, watch)) co_return std::unexpected(Error(*failed));
    auto piece = co_await pieces.rx.recv();
    if (!piece) co_return std::unexpected(Error("reading stopped"));
    if (piece->error) co_return std::unexpected(os_error(piece->error));
    if (piece->digest) {
      digest = *piece->digest;
      break;
    }
    const std::size_t n = piece->data.size();
    Message chunk = msg::FileChunk{id, offset, std::move(piece->data)};
    if (auto queued = co_await queue_message(job, watch, std::move(chunk)); !queued)
      co_return std::unexpected(queued.error());
    offset += n;
  }
  Message end = msg::FileEnd{id, digest};
  if (auto queued = co_await queue_message(job, watch, std::move(end)); !queued)
    co_return std::unexpected(queued.error());
  co_return *size;
}

// How often a send to a direct peer looks whether that peer's TCP has acknowledged
// everything up to the end message.
constexpr std::chrono::milliseconds ACK_POLL{20};

// Whether the direct peer's TCP has acknowledged every byte up to the end message.
// The end message has left the file queue once the probe queued after it has
// (`probe_mark`), and the connection's writer hands a message to the socket whole
// before it takes the next: every byte written from then on is counted in `target`.
struct EndAcknowledged {
  // Held until the verdict: once closed, the connection keeps the figures of that
  // moment for a peer that took everything and left.
  std::shared_ptr<TlsConnection> conn;
  std::uint64_t probe_mark = 0;
  std::optional<std::uint64_t> target;

  bool check(const Sender<Message>& files) {
    if (!conn) return false;
    if (!target && files.taken() < probe_mark) return false;
    auto progress = conn->send_progress();
    if (!progress) return false;
    if (!target) target = progress->written;
    return progress->acknowledged >= *target;
  }
};

// After the end message and the probe: the receiver's verdict. `waited` is how
// long the sending took.
asio::awaitable<Result<void>> delivery(TransferWatch& watch, TransferWatch& probe, Waker& answered, const SendJob& job,
                                       std::uint64_t size, Clock::duration waited, EndAcknowledged end) {
  using namespace asio::experimental::awaitable_operators;
  auto ex = co_await asio::this_coro::executor;
  const auto limit = std::max(job.answer_limit, waited);
  const auto deadline = Clock::now() + limit;
  const bool direct = end.conn != nullptr;
  std::optional<Clock::time_point> acknowledged_at;
  auto no_answer = [&] { return fmt::format("no answer to the offer from {}", job.label); };
  for (;;) {
    // The transfer's own answers come before the probe's.
    if (auto refused = watch.refused()) co_return std::unexpected(Error(refused_text(job.label, *refused)));
    if (auto cancelled = watch.cancelled()) co_return std::unexpected(Error(cancelled_text(job.label, *cancelled)));
    if (probe.refused()) {
      if (watch.accepted()) co_return Result<void>{};
      co_return std::unexpected(Error(no_answer()));
    }
    if (auto why = probe.cancelled()) co_return std::unexpected(Error(unconfirmed_text(size, job.label, *why)));
    // A peer that answers probes is waited for: its TCP may be a proxy's.
    const bool by_tcp = direct && !watch.peer_answers_probes();
    if (by_tcp && !acknowledged_at && end.check(job.files)) acknowledged_at = Clock::now();
    if (!by_tcp) acknowledged_at.reset();
    // A direct peer whose TCP took everything and that then left, or stayed quiet
    // for DELIVERY_QUIET, took the file: it would have cancelled by then.
    const bool quiet_over = acknowledged_at && Clock::now() >= *acknowledged_at + DELIVERY_QUIET;
    if (auto why = watch.gone() ? watch.gone() : probe.gone()) {
      // The role may tell of the peer's leaving before this task has looked at its
      // TCP's last acknowledgements: they are looked at until the connection is
      // closed (its figures then stay), for DELIVERY_QUIET at most.
      const auto settle = Clock::now() + DELIVERY_QUIET;
      while (by_tcp && watch.accepted() && !acknowledged_at && Clock::now() < settle) {
        const bool closed = !end.conn->send_path();
        if (end.check(job.files)) acknowledged_at = Clock::now();
        if (acknowledged_at || closed) break;
        asio::steady_timer pause(ex, ACK_POLL);
        co_await pause.async_wait(asio::use_awaitable);
      }
      if (acknowledged_at && watch.accepted()) co_return Result<void>{};
      co_return std::unexpected(Error(unconfirmed_text(size, job.label, *why)));
    }
    if (quiet_over && watch.accepted()) co_return Result<void>{};
    if (Clock::now() >= deadline) {
      if (!watch.accepted()) co_return std::unexpected(Error(no_answer()));
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
      co_return std::unexpected(Error(unconfirmed_text(size, job.label, fmt::format("no answer in {} s", seconds))));
    }
    auto wake = deadline;
    if (acknowledged_at) wake = std::min(wake, *acknowledged_at + DELIVERY_QUIET);
    if (by_tcp && !acknowledged_at) wake = std::min(wake, Clock::now() + ACK_POLL);
    asio::steady_timer timer(ex, wake);
    co_await (answered.wait() || timer.async_wait(asio::use_awaitable));
  }
}

// Sends the file, then the probe, and waits for the verdict: the request's answer.
asio::awaitable<ControlReply> send_and_confirm(SendJob& job) {
  const std::uint64_t id = new_transfer_id();
  auto ex = co_await asio::this_coro::executor;
  // One waker for both: the task waits for whichever is answered first.
  auto answered = std::make_shared<Waker>(ex);
  auto watch = job.outgoing->track(job.peer, id, ex, false, answered);
  auto probe = job.outgoing->track(job.peer, id ^ PROBE_ID_BIT, ex, true, answered);
  const auto started = Clock::now();
  if (!job.direct.expired() && job.outgoing->first_greeting(job.peer)) {
    Message greeting = greeting_probe();
    if (auto queued = co_await queue_message(job, *watch, std::move(greeting)); !queued)
      co_return std::unexpected(queued.error().message());
  }
  auto sent = co_await send_file(job, id, *watch);
  if (!sent) co_return std::unexpected(sent.error().message());
  Message asked = delivery_probe(id, job.to);
  if (auto queued = co_await queue_message(job, *watch, std::move(asked)); !queued) {
    // A cancel that came meanwhile is the answer.
    if (auto cancelled = watch->cancelled()) co_return std::unexpected(cancelled_text(job.label, *cancelled));
    co_return std::unexpected(unconfirmed_text(*sent, job.label, queued.error().message()));
  }
  EndAcknowledged end{job.direct.lock(), job.files.mark(), std::nullopt};
  auto delivered = co_await delivery(*watch, *probe, *answered, job, *sent, Clock::now() - started, std::move(end));
  if (!delivered) co_return std::unexpected(delivered.error().message());
  co_return fmt::format("sent {} bytes to {}", *sent, job.label);
}

}  // namespace

std::uint64_t make_transfer_id(std::uint64_t unix_ns, std::uint64_t counter, std::uint32_t pid) {
  return unix_ns ^ ((counter << 48) | pid);
}

std::uint64_t new_transfer_id() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return make_transfer_id(static_cast<std::uint64_t>(ns), transfer_counter.fetch_add(1), own_process_id());
}

std::string offered_name(const std::filesystem::path& path) {
  const std::filesystem::path last = path.filename();
  if (last.empty()) return "file";
  // A name that is not valid Unicode is still the file the user chose: offered with
  // U+FFFD where it cannot be read.
  return display_path(last);
}

std::string unconfirmed_text(std::uint64_t size, const std::string& label, const std::string& why) {
  return fmt::format("sent {} bytes, but {} did not confirm that the file arrived ({})", size, label, why);
}

std::string stalled_text(const std::string& label, std::chrono::steady_clock::duration limit) {
  return fmt::format("'{}' stopped taking the file (no progress for {} s)", label, limit_seconds(limit));
}

namespace {

// The receiver's own words when they name a computer, else with its name before them.
std::string named(const std::string& label, std::string_view did, const std::string& reason) {
  if (reason.find('\'') != std::string::npos) return reason;
  return fmt::format("'{}' {}: {}", label, did, reason);
}

}  // namespace

std::string refused_text(const std::string& label, const std::string& reason) {
  return named(label, "refused the file", reason);
}

std::string cancelled_text(const std::string& label, const std::string& reason) {
  return named(label, "cancelled the transfer", reason);
}

asio::awaitable<void> send_request_task(SendJob job) {
  // On a strand of its own: the server starts send tasks on the runtime's threads,
  // where the two sides of a time-limited wait would run at once, and Asio's
  // cancellation of the losing side is not safe across threads (a lost cancel
  // leaves the wait stuck).
  const auto ex = co_await asio::this_coro::executor;
  auto reply = co_await asio::co_spawn(asio::make_strand(ex), send_and_confirm(job), asio::use_awaitable);
  // A requester that has gone away does not get it.
  (void)job.reply.try_send(std::move(reply));
}

}  // namespace corvane
