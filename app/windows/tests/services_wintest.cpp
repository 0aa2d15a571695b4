// Checks of the file transfer and the local control port on a real (or emulated)
// Windows system: hidden partial files, moves that never replace, a received file,
// and a send request through the control port whose caller is identified and whose
// file is opened with the caller's rights, then sent and received whole, and the
// caller check on a closed caller and on this process's own listener. Prints one
// PASS or FAIL line per check and "ALL PASSED" at the end; the exit code is the
// number of failures (capped at 100).
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/testing/check_program.hpp"
#include "services/control/caller.hpp"
#include "services/control/control_holder.hpp"
#include "services/control/control_port.hpp"
#include "services/control/send_command.hpp"
#include "services/files/file_receiver.hpp"
#include "services/files/file_sender.hpp"
#include "services/files/partial_records.hpp"
#include "services/files/transfer_files.hpp"

using namespace corvane;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using wincheck::check;

bool hidden(const fs::path& p) {
  const DWORD a = GetFileAttributesW(p.c_str());
  // The error value has every bit set, so without the first test a missing file would count as
  // hidden.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN);
}

// The substitute text matches none of the expected contents, so a file that cannot be read fails
// its check instead of ending the program.
std::string content(const fs::path& p) { return read_whole_file(p).value_or("(unreadable)"); }

// The steps build on one another: the file must be created, written and closed before it is moved,
// and the name it wants must be taken by then.
void transfer_file_checks(const fs::path& dir) {
  const fs::path partial = dir / L".r\u00e9sum\u00e9.txt.ff.part";
  auto file = PartialFile::create(partial);
  check(file.has_value(), "a partial file is created");
  check(file && hidden(partial), "the partial file is hidden");
  check(!PartialFile::create(partial), "a second partial file of that name is refused");
  const std::string text = "data";
  // Both calls return an error on failure, so the negation means success. A failed creation skips
  // them, and the check fails without touching a missing file.
  check(file && !file->write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) &&
            !file->close(),
        "the partial file is written and closed");
  // Takes the wanted name, so the move has to choose " (1)", placed before the extension.
  write_whole_file(dir / L"r\u00e9sum\u00e9.txt", "already here");
  // The wanted name is given in UTF-8 bytes and spells the same name as the wide literals around
  // it.
  auto moved = move_to_free_name(partial, dir, "r\xc3\xa9sum\xc3\xa9.txt");
  check(moved && *moved == dir / L"r\u00e9sum\u00e9 (1).txt", "the move takes the next free name");
  check(moved && !hidden(*moved) && content(*moved) == "data", "the moved file is shown and whole");
  check(content(dir / L"r\u00e9sum\u00e9.txt") == "already here", "the existing file is kept");
  check(!fs::exists(partial), "no partial file remains");
}

void receiver_checks(const fs::path& dir) {
  // One context serves all the messages below. It carries each transfer from its offer through its
  // chunks to its end, matched by the id.
  TransferContext ctx;
  ctx.download_dir = dir / L"Downloads" / L"Corvane";
  ctx.self_name = "pc";
  const std::string data = "hello";
  const std::vector<std::uint8_t> bytes(data.begin(), data.end());
  // The offered name climbs out of the folder; only its last part, a.txt, is used.
  auto accepted = handle_file_message(msg::FileOffer{255, "..\\..\\a.txt", 5, std::nullopt}, ctx);
  check(accepted == Message(msg::FileAccept{255}), "an offer is accepted");
  // The id stands in the partial file's name in hexadecimal: 255 gives ff, and 256 further down
  // gives 100.
  check(fs::exists(ctx.download_dir / L".a.txt.ff.part"), "its partial file is in the download folder");
  handle_file_message(msg::FileChunk{255, 0, bytes}, ctx);
  auto end = handle_file_message(msg::FileEnd{255, sha256(std::string_view(data))}, ctx);
  // A completed transfer has no answer, so an empty result is the success case here.
  check(!end && content(ctx.download_dir / L"a.txt") == "hello", "the file is received under its safe name");
  handle_file_message(msg::FileOffer{256, "a.txt", 5, std::nullopt}, ctx);
  handle_file_message(msg::FileChunk{256, 0, bytes}, ctx);
  // The bytes sent are "hello" but the hash is that of "other", so the content arrives whole and
  // still must not be kept.
  auto bad = handle_file_message(msg::FileEnd{256, sha256(std::string_view("other"))}, ctx);
  check(bad == Message(msg::FileCancel{256, "checksum mismatch"}) && !fs::exists(ctx.download_dir / L".a.txt.100.part"),
        "a wrong checksum cancels and deletes the partial file");

  // Names Windows keeps for devices arrive under a name that can be created.
  const std::vector<std::pair<std::string, std::wstring>> devices = {{"CON", L"_CON"},
                                                                     {"NUL", L"_NUL"},
                                                                     {"LPT1.log", L"_LPT1.log"},
                                                                     {"con .txt", L"_con .txt"},
                                                                     {"nul.tar.gz", L"_nul.tar.gz"},
                                                                     {"CONIN$", L"_CONIN$"},
                                                                     {"aux.txt", L"_aux.txt"},
                                                                     {"COM1", L"_COM1"}};
  std::uint64_t id = 300;
  // The stored names get a leading underscore. Case does not matter, nor does what follows the
  // first dot or a space before it: "nul.tar.gz" and "con .txt" are treated like NUL and CON.
  for (const auto& [offered, stored] : devices) {
    // Each offer needs an id of its own, since the id ties the chunk and the end to it.
    ++id;
    handle_file_message(msg::FileOffer{id, offered, 5, std::nullopt}, ctx);
    handle_file_message(msg::FileChunk{id, 0, bytes}, ctx);
    auto answer = handle_file_message(msg::FileEnd{id, sha256(std::string_view(data))}, ctx);
    check(!answer && content(ctx.download_dir / stored) == "hello", "a file offered as " + offered + " is received");
  }
  std::size_t partial = 0;
  for (const auto& entry : fs::directory_iterator(ctx.download_dir))
    if (entry.path().extension() == L".part") ++partial;
  // Covers the whole folder, so it also catches leftovers of the transfers before the device
  // names.
  check(partial == 0, "no partial file is left behind");

  // A name past 255 bytes arrives shortened, its extension kept.
  std::string long_name, short_name;
  // Each letter takes two bytes, so the offered name has 130 * 2 + 4 = 264 bytes. The longest that
  // keeps whole letters and the extension is 125 * 2 + 4 = 254, as one more letter would make 256.
  for (int i = 0; i < 130; ++i) long_name += "\xc3\xa9";
  for (int i = 0; i < 125; ++i) short_name += "\xc3\xa9";
  handle_file_message(msg::FileOffer{400, long_name + ".txt", 5, std::nullopt}, ctx);
  handle_file_message(msg::FileChunk{400, 0, bytes}, ctx);
  handle_file_message(msg::FileEnd{400, sha256(std::string_view(data))}, ctx);
  check(content(ctx.download_dir / path_from_utf8(short_name + ".txt")) == "hello",
        "a name too long for the system arrives shortened");
}

// A partial file that a killed receiver recorded and left goes at the next start;
// one that a running transfer holds open stays, and so does a file of the same form
// that nothing recorded.
void leftover_partial_checks(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path records = dir / L"records";
  const fs::path stale = dir / L".old.txt.ff.part";
  // Leaving the block below destroys the record object, which a killed process would never do. The
  // record files are therefore copied aside while it lives and put back afterwards. Copying
  // without options fails if the target exists, so the put-back relies on the records being gone
  // by then.
  const fs::path saved = dir / L"records as left";
  {
    auto left = PartialFile::create(stale);
    // The record is made from the path together with the identity of the open file. If the
    // creation failed, its error is passed on, so one check covers both steps.
    auto record = left ? PartialRecord::note(records, stale, left->identity())
                       : std::expected<PartialRecord, std::error_code>(std::unexpected(left.error()));
    check(record.has_value(), "a partial file is recorded");
    fs::create_directories(saved);
    for (const auto& entry : fs::directory_iterator(records))
      fs::copy_file(entry.path(), saved / entry.path().filename());
  }  // a process's end closes the file; the record outlives it
  for (const auto& entry : fs::directory_iterator(saved))
    fs::copy_file(entry.path(), records / entry.path().filename());
  const fs::path held_path = dir / L".live.txt.1.part";
  // The file and its record stay alive until the function returns, so the file is still open when
  // the removal runs.
  auto held = PartialFile::create(held_path);
  auto held_record = held ? PartialRecord::note(records, held_path, held->identity())
                          : std::expected<PartialRecord, std::error_code>(std::unexpected(held.error()));
  check(held_record.has_value(), "a partial file being written is recorded");
  // Has the dot, the hexadecimal part and the extension of a partial file, but no record is made
  // for it.
  write_whole_file(dir / L".notes.txt.1a2b.part", "the user's");
  const auto removed = remove_unfinished_partial_files(records);
  // Comparing the whole list also shows that neither of the other two files was reported as
  // removed.
  check(removed == std::vector<fs::path>{stale} && !fs::exists(stale),
        "a recorded partial file nobody holds is removed");
  check(fs::exists(held_path), "a partial file being written stays");
  check(fs::exists(dir / L".notes.txt.1a2b.part"), "a file that only looks like a partial file stays");
}

// A send request through the control port, answered by sending the file to an
// in-process receiver.
void control_port_checks(const fs::path& dir) {
  asio::io_context io;
  // Keeps run() from returning while nothing is queued yet. The threads are needed because this
  // function blocks on futures and sleeps while the port does its work.
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back([&] { io.run(); });

  asio::ip::tcp::endpoint endpoint;
  {
    // Port 0 lets the system pick a free port. The block closes the probe again, so that the
    // control port can listen on that same endpoint.
    asio::ip::tcp::acceptor probe(io, {asio::ip::address_v4::loopback(), 0});
    endpoint = probe.local_endpoint();
  }
  auto requests = make_channel<ControlRequest>(CONTROL_REQUEST_CAPACITY, io.get_executor());
  auto started = start_control_port(io.get_executor(), endpoint, std::move(requests.tx));
  check(started.has_value(), "the control port listens");

  const fs::path file = dir / L"out \u00fc.bin";
  // Three full chunks and a short one of five bytes. With the 786437 bytes expected below, a chunk
  // is 262144 bytes.
  std::string payload(3 * FILE_CHUNK_SIZE + 5, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 13);
  write_whole_file(file, payload);

  // Plays the part of the command's process. Its future becomes ready only once the port has
  // answered, so it is read at the end.
  auto reply = asio::co_spawn(io, send_request(endpoint, file, "laptop"), asio::use_future);
  std::optional<ControlRequest> request;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Polls with a limit, so a request that never arrives gives a failed check and not an endless
  // wait.
  while (requests.rx.try_recv(request) != RecvStatus::Item && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  check(request.has_value(), "the request reaches the role");
  if (request) {
    check(request->to == "laptop" && request->path == file, "the request names the destination and the file");
    check(request->caller.token != nullptr, "the caller is identified by its connection");
    auto opened = SourceFile::open(request->path, request->caller);
    check(opened.has_value(), "the file opens with the caller's rights");

    // Sent through a file queue to a receiver in this process.
    auto queue = make_channel<Message>(8, io.get_executor());
    // Shared by the sending task and the receiving thread: the receiver's answers reach the sender
    // through it, under the key "laptop#1" that the job also carries.
    auto outgoing = std::make_shared<OutgoingTransfers>();
    TransferContext ctx;
    ctx.download_dir = dir / L"in";
    // The loop ends when the queue is closed and empty. The queue's sending end moves into the
    // job, so it closes when the job lets go of it. It must, because the future of std::async
    // waits for the thread when it is destroyed.
    auto receiving = std::async(std::launch::async, [&] {
      while (auto m = queue.rx.recv_blocking()) {
        if (auto answer = handle_file_message(*m, ctx)) outgoing->answer("laptop#1", *answer);
      }
    });
    // The request's reply moves into the job as well, so the sending task is what answers the
    // waiting caller.
    SendJob job{request->path, request->caller,           request->to, std::move(queue.tx), outgoing, "laptop#1",
                "laptop",      std::move(request->reply), 5s};
    auto sent = asio::co_spawn(io, send_request_task(std::move(job)), asio::use_future);
    sent.wait_for(30s);
    receiving.wait_for(10s);
  }
  // Waiting first keeps get() from blocking for ever; without an answer, a substitute error takes
  // its place in the check.
  const bool answered = reply.wait_for(30s) == std::future_status::ready;
  auto r = answered ? reply.get() : Result<std::string>(std::unexpected(Error("no answer")));
  check(r && *r == "sent 786437 bytes to laptop",
        "the caller gets the success text: " + (r ? *r : r.error().message()));
  check(content(dir / L"in" / L"out \u00fc.bin") == payload, "the file arrives whole");

  requests.rx.close();
  work.reset();
  // Makes run() return even though the port still has pending work. The threads must then be
  // joined, as destroying a running std::thread ends the program.
  io.stop();
  for (auto& t : threads) t.join();
}

// The caller check on real sockets: the control port's own listener is this user's;
// a caller that wrote its request and closed its socket is refused.
void caller_checks() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  const auto endpoint = acceptor.local_endpoint();
  // The listener belongs to this very process, so the holder check has to accept it. The calls in
  // this function are synchronous, and the io_context is never run.
  auto holder = check_control_holder(endpoint);
  check(holder.has_value(), "a listener of this process passes the check of `send`" +
                                (holder ? std::string() : ": " + holder.error().message()));

  asio::ip::tcp::socket caller(io);
  // The system completes the connection for the listening socket before accept() is called, so one
  // thread can play both sides.
  caller.connect(endpoint);
  asio::ip::tcp::socket accepted = acceptor.accept();
  const std::string request = "send\t\tC:\\x.txt\n";
  asio::write(caller, asio::buffer(request));
  // Closing comes after the write, so the data already sent still reaches the other side, followed
  // by the end of the stream.
  caller.close();
  // The whole request, then its end: the caller's program has let go of its socket.
  std::string got;
  asio::error_code ec;
  std::array<char, 256> buf{};
  // A read may return only part of the request, so the pieces are joined until an error, here the
  // end of the stream, stops the loop. That last read brings no bytes, and the limit of 100 bounds
  // the loop.
  for (int reads = 0; reads < 100 && !ec; ++reads) {
    const std::size_t n = accepted.read_some(asio::buffer(buf), ec);
    got.append(buf.data(), n);
  }
  check(got == request && ec == asio::error::eof, "the request and then its end arrive");
  // Asked only after the end has arrived, when the caller's side is surely closed. The accepted
  // socket is still open here, which alone must not be enough to identify anyone.
  const auto who = identify_caller(accepted);
  check(!who && who.error() == CALLER_REFUSED, "a caller that closed its socket is refused");
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // The length returned by the system builds the string, and the process id keeps runs at the same
  // time apart.
  const fs::path root =
      fs::path(std::wstring(temp, n)) / (L"corvane-services-wintest-" + std::to_wstring(GetCurrentProcessId()));
  std::error_code ec;
  // Clears what an earlier run with the same process id may have left. With the error code given,
  // a folder that does not exist is no failure.
  fs::remove_all(root, ec);
  fs::create_directories(root / L"files");
  fs::create_directories(root / L"receiver");
  fs::create_directories(root / L"control");

  transfer_file_checks(root / L"files");
  receiver_checks(root / L"receiver");
  // This folder is not created above, because the function creates it itself.
  leftover_partial_checks(root / L"stale");
  control_port_checks(root / L"control");
  caller_checks();

  // Runs after the check functions have returned and released their files. A failure to delete is
  // ignored and does not change the exit code.
  fs::remove_all(root, ec);
  return wincheck::finish();
}
