// `corvane send` between real machines: client to server, server to the focused
// client, client to client through the server; what the receiver refuses; and the
// server's input staying live while a relayed file waits on a stopped client.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <random>
#include <regex>
#include <set>

#include "corvane/core/sha256.hpp"
#include "corvane/testing/loopback.hpp"
#include "e2e_fixture.hpp"
#include "raw_peer.hpp"

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;

// A file of `size` bytes that are not all alike.
fs::path make_file(const fs::path& path, std::size_t size, unsigned seed) {
  std::string data(size, '\0');
  // The same size and seed give the same bytes on each run, so a failed transfer can be repeated
  // exactly.
  std::minstd_rand rng(seed);
  for (auto& c : data) c = static_cast<char>(rng());
  write_file(path, data);
  return path;
}

using testing::folder_entries;

// Both machines connected; `client_first` lets the client's instance hold the control port.
void connect_both(Rig& rig, bool client_first) {
  if (!client_first) {
    rig.start_connected();
    return;
  }
  // The order decides who holds the control port: the client's instance is seen listening before
  // the server starts. Started together, the server could win the port and the last line expected
  // below would not appear.
  rig.start_client();
  rig.expect_control_port_listening();
  rig.start_server();
  // The client tries again after a growing delay.
  rig.expect_client("connected to server 'desk'", 40s);
  rig.expect_server("client 'laptop' connected from ");
  // Waiting for this line pins down that later `corvane send` commands are answered by the
  // client's instance and not by the server's.
  rig.expect_server("control socket unavailable (Address already in use (os error 98)); `corvane send` disabled");
}

using Files = TwoMachines;

TEST_F(Files, FromTheClientToTheServer) {
  Rig& rig = make_rig();
  // With the client's instance on the control port, a send without a target goes to the server.
  connect_both(rig, true);
  // The size is odd, so it is no whole number of chunks of any even size, and the name holds a
  // space.
  const fs::path file = make_file(rig.root.path() / "from laptop.bin", 3'000'017, 1);
  const auto r = rig.send_file(file);
  ASSERT_EQ(outcome(r), "0: sent 3000017 bytes to server\n") << rig.report();
  // Comparing the whole listing also proves that no partial file is left beside the finished one.
  EXPECT_EQ(folder_entries(rig.downloads(rig.server_dir)), std::vector<std::string>{"from laptop.bin"});
  EXPECT_EQ(sha256(read_file(rig.downloads(rig.server_dir) / "from laptop.bin")), sha256(read_file(file)));
  EXPECT_TRUE(rig.server_log.find("received " + (rig.downloads(rig.server_dir) / "from laptop.bin").string()));
}

TEST_F(Files, FromTheServerToTheFocusedClientUnderAHiddenNameThenAFreeOne) {
  Rig& rig = make_rig();
  // Here the server's instance holds the control port, so a send without a target means the client
  // that has focus.
  connect_both(rig, false);
  // 48 << 20 is 50331648 bytes, large enough to give the watching thread below time to see the
  // partial file.
  const fs::path file = make_file(rig.root.path() / "report.pdf", 48 << 20, 2);
  // The server itself has focus: there is no client to send to.
  EXPECT_EQ(outcome(rig.send_file(file)), "1: Error: 'desk' is not a connected client\n");

  rig.cross_to_client(540);
  const fs::path in = rig.downloads(rig.client_dir);
  std::atomic<bool> done{false};
  std::set<std::string> seen;
  // Only this thread touches `seen` until it is joined, so the set needs no lock; `done` is shared
  // while both run and is therefore atomic.
  std::thread watch([&] {
    while (!done) {
      for (const auto& name : folder_entries(in)) seen.insert(name);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const auto r = rig.send_file(file);
  // The flag has to be set before the join, or the loop never ends. Both come before the first
  // ASSERT, because leaving the test with a thread still joinable would terminate the program.
  done = true;
  watch.join();
  ASSERT_EQ(outcome(r), "0: sent 50331648 bytes to laptop\n") << rig.report();
  EXPECT_EQ(folder_entries(in), std::vector<std::string>{"report.pdf"});
  EXPECT_EQ(sha256(read_file(in / "report.pdf")), sha256(read_file(file)));
  // The partial name is a dot, the offered name, a hexadecimal part and ".part", for example
  // ".report.pdf.1f.part".
  const bool hidden_seen = std::any_of(seen.begin(), seen.end(), [](const std::string& n) {
    return std::regex_match(n, std::regex(R"(\.report\.pdf\.[0-9a-f]+\.part)"));
  });
  EXPECT_TRUE(hidden_seen) << "no hidden partial file was seen while receiving";

  // Again: the existing file is kept and the new one takes a free name.
  ASSERT_EQ(outcome(rig.send_file(file, "laptop")), "0: sent 50331648 bytes to laptop\n") << rig.report();
  // "report (1).pdf" comes first because a space sorts before a dot.
  EXPECT_EQ(folder_entries(in), (std::vector<std::string>{"report (1).pdf", "report.pdf"}));
  EXPECT_EQ(outcome(rig.send_file(file, "phone")), "1: Error: 'phone' is not a connected client\n");
}

TEST_F(Files, FromClientToClientThroughTheServer) {
  Rig& rig = make_rig({.second_client = true});
  // The laptop's instance takes the request, so the file has to pass through the server to reach
  // the tablet.
  connect_both(rig, true);
  rig.start_second_client();
  rig.expect_second("connected to server 'desk'");
  rig.expect_server("client 'tablet' connected from ");
  const fs::path file = make_file(rig.root.path() / "notes.txt", 1'234'567, 3);
  ASSERT_EQ(outcome(rig.send_file(file, "tablet")), "0: sent 1234567 bytes to tablet\n") << rig.report();
  EXPECT_EQ(folder_entries(rig.downloads(rig.second_dir)), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(sha256(read_file(rig.downloads(rig.second_dir) / "notes.txt")), sha256(read_file(file)));
  // The server passes the data on without leaving a copy in its own download folder.
  EXPECT_TRUE(folder_entries(rig.downloads(rig.server_dir)).empty());
}

TEST_F(Files, WhatAPeerSendsWrongIsRefusedWithItsReasonAndLeavesNoPartialFile) {
  // The identity is made before the rig because its fingerprint goes into the server's
  // configuration; without that entry the raw peer would not be a trusted client.
  const Identity phone = *generate_identity("phone");
  Rig& rig = make_rig(
      {.server_toml = "[[server.trusted_clients]]\nname = \"phone\"\nfingerprint = \"" + phone.fingerprint() + "\"\n"});
  rig.start_connected();
  RawPeer peer(rig, phone, "phone");
  const fs::path in = rig.downloads(rig.server_dir);
  fs::create_directories(in);
  // This file shows that a refusal leaves its neighbours alone, and later it forces a name
  // collision.
  write_file(in / "taken.txt", "already here");
  auto data = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };

  struct Case {
    std::vector<Message> sent;  // after an offer of "x.txt", 4 bytes, with the case's id
    // Empty means that the server is expected to stay silent.
    std::optional<Message> answer;
  };
  std::uint64_t id = 1000;
  // `id` is captured by reference and read at the call, so an offer carries the id of the case
  // being run.
  auto offer = [&](std::string name = "x.txt", std::uint64_t size = 4) {
    return Message(msg::FileOffer{id, std::move(name), size, std::nullopt});
  };
  // The cases are functions and not ready-made messages because each must be built after the loop
  // has raised `id`; the first one runs with 1001.
  const std::vector<std::pair<std::string, std::function<Case()>>> cases = {
      {"wrong checksum",
       [&] {
         // All four offered bytes arrive in order, so the digest of "abce" is the only thing
         // wrong.
         return Case{{offer(), msg::FileChunk{id, 0, data("abcd")}, msg::FileEnd{id, sha256(std::string_view("abce"))}},
                     msg::FileCancel{id, "checksum mismatch"}};
       }},
      {"chunks out of order",
       [&] {
         // The first chunk starts at 2 while nothing has been received, so the expected offset is
         // 0.
         return Case{{offer(), msg::FileChunk{id, 2, data("cd")}},
                     msg::FileCancel{id, "chunk out of order: expected offset 0, got 2"}};
       }},
      {"more bytes than offered",
       [&] {
         // Five bytes in one chunk pass the offered four, and the cancel comes without any end
         // message.
         return Case{{offer(), msg::FileChunk{id, 0, data("abcde")}},
                     msg::FileCancel{id, "received more bytes than offered"}};
       }},
      {"an end too early",
       [&] {
         // The digest is right for the two bytes sent, which leaves the size as the only reason to
         // refuse.
         return Case{{offer(), msg::FileChunk{id, 0, data("ab")}, msg::FileEnd{id, sha256(std::string_view("ab"))}},
                     msg::FileCancel{id, "size mismatch: expected 4, got 2"}};
       }},
      {"a name of two dots",
       [&] {
         // This one is turned down at the offer, so the answer is a reject and not a cancel.
         return Case{{offer("..")}, msg::FileReject{id, "unsafe file name"}};
       }},
      {"a cancelled transfer",
       [&] {
         // The sender's own cancel gets no reply, but the two bytes already sent must not stay
         // behind as a partial file.
         return Case{{offer(), msg::FileChunk{id, 0, data("ab")}, msg::FileCancel{id, "changed my mind"}},
                     std::nullopt};
       }},
      {"an unknown transfer id",
       [&] {
         // Ids in this loop stay close to 1000, so adding 50000 gives one that was never offered.
         // Its chunk and end are ignored without a reply.
         return Case{
             {msg::FileChunk{id + 50000, 0, data("ab")}, msg::FileEnd{id + 50000, sha256(std::string_view("ab"))}},
             std::nullopt};
       }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    ++id;
    const Case c = make();
    for (const auto& m : c.sent) peer.send(m);
    std::optional<Message> got;
    // Accepts are skipped, since a good offer is accepted before its data goes wrong. The loop
    // stops at the first other message, or with an empty `got` when the wait runs out. A silent
    // case uses up its whole wait, so it gets 1.5 seconds instead of 10.
    while (
        (got = peer.next_file_message(c.answer ? std::chrono::milliseconds(10s) : std::chrono::milliseconds(1500ms))) &&
        std::holds_alternative<msg::FileAccept>(*got)) {
    }
    // Two empty optionals compare equal, so a silent case passes only when nothing but accepts
    // came.
    EXPECT_EQ(got, c.answer) << rig.report();
    EXPECT_EQ(folder_entries(in), std::vector<std::string>{"taken.txt"});
  }

  // Unsafe names are reduced to their last safe part inside the download folder.
  for (const auto& [offered, stored] :
       {std::pair{"../../x.txt", "x.txt"}, std::pair{"a<b>.txt", "ab.txt"}, std::pair{"taken.txt", "taken (1).txt"}}) {
    SCOPED_TRACE(offered);
    ++id;
    peer.send(msg::FileOffer{id, offered, 2, std::nullopt});
    // Data and end follow at once, without waiting for the accept, which is read afterwards.
    peer.send(msg::FileChunk{id, 0, data("ok")});
    peer.send(msg::FileEnd{id, sha256(std::string_view("ok"))});
    EXPECT_EQ(peer.next_file_message(10s), Message(msg::FileAccept{id}));
    // The accept says nothing about the data being stored, so the log line has to be awaited
    // before the file is read.
    rig.expect_server("received " + (in / stored).string());
    EXPECT_EQ(read_file(in / stored), "ok");
  }
  EXPECT_EQ(read_file(in / "taken.txt"), "already here");
  // "../../x.txt" must not have climbed out of the download folder into either of these.
  EXPECT_FALSE(fs::exists(rig.server_dir / "x.txt"));
  EXPECT_FALSE(fs::exists(rig.root.path() / "x.txt"));
}

TEST_F(Files, AReceiverWithFilesSwitchedOffRefusesThem) {
  // The setting is on the receiving client only; the sender learns of it through the refusal.
  Rig& rig = make_rig({.client_toml = "enabled = false\n"});
  connect_both(rig, false);
  rig.cross_to_client(540);
  const fs::path file = make_file(rig.root.path() / "a.txt", 1000, 4);
  EXPECT_EQ(outcome(rig.send_file(file)), "1: Error: receiving files is turned off on 'laptop'\n") << rig.report();
  // A refused offer does not even create the download folder.
  EXPECT_FALSE(fs::exists(rig.downloads(rig.client_dir)));
}

// Talks to the control port directly, because the lines tried below are ones that the `send`
// command is not expected to produce.
std::string ask_control_port(const std::string& request) { return testing::loopback_exchange(24851, request); }

TEST_F(Files, TheControlPortRefusesBadLinesAndOtherUsers) {
  Rig& rig = make_rig();
  connect_both(rig, false);
  // A request is a verb, a target and a path, separated by tabs. This one has no path; the next
  // has all three fields, with an empty target, but its verb is in capitals.
  EXPECT_EQ(ask_control_port("send\tlaptop\n"), "err\tbad request\n");
  EXPECT_EQ(ask_control_port("SEND\t\t/etc/hostname\n"), "err\tbad request\n");
  // The form is right here and only the length is refused, with a reason of its own.
  EXPECT_EQ(ask_control_port("send\t\t/" + std::string(70000, 'x') + "\n"), "err\trequest line too long\n");

  ASSERT_EQ(::geteuid(), 0u) << "this check switches a child process to another user, which needs root";
  // The child process runs as the other user. Its line is well formed and names a connected
  // client, so the refusal comes from who asks and not from what is asked.
  const std::string reply = testing::as_another_user([] { return ask_control_port("send\tlaptop\t/etc/shadow\n"); });
  EXPECT_EQ(reply, "err\tpermission denied: this Corvane instance belongs to another user\n");
}

TEST_F(Files, TheServersInputStaysLiveWhileARelayedFileWaitsOnAStoppedClient) {
  Rig& rig = make_rig({.second_client = true});
  connect_both(rig, true);
  rig.start_second_client();
  rig.expect_second("connected to server 'desk'");
  rig.expect_server("client 'tablet' connected from ");

  // The tablet stops reading; the laptop sends it far more than the buffers hold.
  rig.second.signal(SIGSTOP);
  const fs::path big = rig.root.path() / "big.bin";
  { std::ofstream(big).close(); }
  // Growing the empty file to 536870912 bytes writes no data, so making it is quick; the added
  // bytes read as zeros.
  fs::resize_file(big, 512u << 20);
  ProcessOptions o;
  // The command is started by hand because it has to run alongside the input checks below, while
  // the rig's helper returns only with the outcome.
  o.argv = {corvane_program(), "send", big.string(), "--to", "tablet"};
  o.env = {{"NO_COLOR", "1"}};
  o.stdout_path = rig.root.path() / "send.out";
  o.stderr_path = rig.root.path() / "send.err";
  CorvaneProcess sending(Process::start(o), "send", {o.stdout_path, o.stderr_path});
  // Declared up front, so that the wrapper does not report the failing exit as an unexpected end
  // when it is destroyed.
  sending.expect_exit(1);

  // Meanwhile the desk's keyboard and mouse reach the laptop.
  XEventRecorder on_b(rig.display_b->name());
  rig.cross_to_client(540);
  for (unsigned key : {x_keycode(evdev::H), x_keycode(evdev::I)}) {
    // The position is taken before the tap, so the wait looks only at events that come after it.
    const std::size_t from = on_b.events().size();
    rig.drive_a->tap(key);
    auto seen =
        on_b.wait_for([&](const XEventRecord& e) { return e.kind == XEventRecord::KeyUp && e.code == key; }, 5s, from);
    ASSERT_TRUE(seen) << "a key typed during the transfer did not arrive\n" << on_b.dump() << rig.report();
  }
  // If the transfer had already ended, the keys above would have proved nothing about input during
  // a blocked relay.
  EXPECT_TRUE(sending.running()) << "the send ended before the stopped client could hold it up";

  // The transfer is cancelled (the client stopped reading, or went silent and was dropped).
  auto ended = sending.wait(60s);
  ASSERT_TRUE(ended) << rig.report();
  EXPECT_EQ(ended->code, 1);
  const std::string err = read_file(rig.root.path() / "send.err");
  // Either ending is right: it depends on whether the server gives up the transfer first or drops
  // the silent client first.
  EXPECT_TRUE(err == "Error: transfer cancelled: 'tablet' stopped reading\n" || err == "Error: 'tablet' disconnected\n")
      << err << rig.report();

  // Resumed, the tablet keeps nothing of it. Dropped, it connects again; a
  // transfer given up while it stayed connected leaves it connected.
  const std::size_t from = rig.second_log.lines().size();
  rig.second.signal(SIGCONT);
  if (err == "Error: 'tablet' disconnected\n") rig.expect_second("connected to server 'desk'", 30s, from);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The resumed tablet needs a moment to work through what it had received and clean up, so the
  // folder is polled for up to 10 seconds and checked once more after the loop.
  while (!folder_entries(rig.downloads(rig.second_dir)).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(folder_entries(rig.downloads(rig.second_dir)).empty()) << rig.report();
}

TEST_F(Files, AFileThatCannotBeStoredIsAFailureForItsSenderAndStaysWhole) {
  Rig& rig = make_rig({.second_client = true});
  connect_both(rig, true);
  rig.start_second_client();
  rig.expect_second("connected to server 'desk'");
  rig.expect_server("client 'tablet' connected from ");
  const fs::path file = make_file(rig.root.path() / "report.pdf", 2'000'003, 5);
  const std::regex partial_name(R"(\.report\.pdf\.[0-9a-f]+\.part)");

  // `to` is empty for the server, since the laptop's instance sends there by default. `log` refers
  // to the rig's own log, so lines written later are seen through it.
  struct Case {
    std::string receiver;
    std::optional<std::string> to;
    fs::path in;
    LogFile& log;
  };
  const std::vector<Case> cases = {{"desk", std::nullopt, rig.downloads(rig.server_dir), rig.server_log},
                                   {"tablet", "tablet", rig.downloads(rig.second_dir), rig.second_log}};
  std::vector<fs::path> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    // Every name the receiver tries is taken at the moment of its move (links to
    // nothing look free until then), as when the folder turns unwritable.
    fs::create_directories(c.in);
    // The names run from "report.pdf" for 0 through "report (1).pdf" to "report (99).pdf". An
    // existence check follows a link and finds nothing, yet the name itself is occupied.
    for (int n = 0; n < 100; ++n)
      fs::create_symlink(rig.root.path() / "nothing",
                         c.in / (n == 0 ? "report.pdf" : "report (" + std::to_string(n) + ").pdf"));
    EXPECT_EQ(outcome(rig.send_file(file, c.to)),
              "1: Error: '" + c.receiver + "' could not store report.pdf: File exists (os error 17)\n")
        << rig.report();
    // The verified data stays under its partial name, which the receiver's log gives.
    std::vector<std::string> partial;
    // The folder also holds the hundred links, so only names of the partial form are counted.
    for (const auto& name : folder_entries(c.in))
      if (std::regex_match(name, partial_name)) partial.push_back(name);
    ASSERT_EQ(partial.size(), 1u) << rig.report();
    kept.push_back(c.in / partial[0]);
    EXPECT_EQ(sha256(read_file(kept.back())), sha256(read_file(file)));
    // The sender's answer can arrive before the receiver has written this line, so it is waited
    // for and not just looked up.
    EXPECT_TRUE(c.log.wait_for(
        "rename failed: File exists (os error 17); the received file is kept as " + kept.back().string(), Rig::kWait))
        << rig.report();
  }

  // Both receivers start again (the tablet stopped between sessions, once the server
  // is gone): no cleanup takes the kept files.
  auto stop = [&](CorvaneProcess& receiver) {
    receiver.signal(SIGTERM);
    const auto ended = receiver.wait(30s);
    // An ASSERT in a lambda leaves only the lambda; the test goes on after the failure is
    // recorded.
    ASSERT_TRUE(ended) << rig.report();
    EXPECT_EQ(ended->code, 0) << ended->describe() << "\n" << rig.report();
  };
  // A start on a busy machine can take far longer than one message does.
  constexpr auto kStart = 60s;
  std::size_t from = rig.second_log.lines().size();
  stop(rig.server);
  // The tablet must have noticed the lost session before it is stopped, or it would be stopped
  // while still in one.
  rig.expect_second("disconnected; reconnecting", kStart, from);
  stop(rig.second);
  rig.start_server();
  // Taken again so that the connection line of the earlier run does not satisfy the wait.
  from = rig.second_log.lines().size();
  rig.start_second_client();
  rig.expect_second("connected to server 'desk'", kStart, from);
  // Nor does receiving the next file.
  const fs::path after = make_file(rig.root.path() / "after.txt", 1000, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    // Without a target the command reports "server" and not the machine's name.
    EXPECT_EQ(outcome(rig.send_file(after, c.to)), "0: sent 1000 bytes to " + c.to.value_or("server") + "\n")
        << rig.report();
  }
  for (const fs::path& path : kept) {
    ASSERT_TRUE(fs::exists(path)) << path << "\n" << rig.report();
    EXPECT_EQ(sha256(read_file(path)), sha256(read_file(file)));
  }
}

TEST_F(Files, AStoppedReceiverEndsItsTransfersAndAKilledOnesPartialFilesGoAtTheNextStart) {
  const Identity phone = *generate_identity("phone");
  Rig& rig = make_rig(
      {.server_toml = "[[server.trusted_clients]]\nname = \"phone\"\nfingerprint = \"" + phone.fingerprint() + "\"\n"});
  rig.start_server();
  const fs::path in = rig.downloads(rig.server_dir);
  // 1000 bytes of an offer of 4000 keep a transfer unfinished until something ends it.
  const std::vector<std::uint8_t> half(1000, 'h');
  // Goes by the form of the name alone, so a user's file with such a name is listed too. The match
  // is case-sensitive and leaves out ".PART".
  auto partial_files = [&] {
    std::vector<std::string> partial;
    for (const auto& name : folder_entries(in))
      if (std::regex_match(name, std::regex(R"(\..*\.[0-9a-f]+\.part)"))) partial.push_back(name);
    return partial;
  };

  // A file whose name only looks like a partial file's arrives whole; then the
  // receiver is killed in the middle of a transfer: its partial file stays behind.
  {
    // The inner scope closes this peer before the next run of the server, which gets a connection
    // of its own.
    RawPeer peer(rig, phone, "phone");
    const std::vector<std::uint8_t> data(8, 'r');
    // "2024" is valid hexadecimal and also this transfer's id, so the name cannot be told from a
    // partial file's by its form.
    peer.send(msg::FileOffer{0x2024, ".report.2024.part", data.size(), std::nullopt});
    peer.send(msg::FileChunk{0x2024, 0, data});
    peer.send(msg::FileEnd{0x2024, sha256(std::span<const std::uint8_t>(data))});
    EXPECT_EQ(peer.next_file_message(10s), Message(msg::FileAccept{0x2024})) << rig.report();
    rig.expect_server("received " + (in / ".report.2024.part").string());
    peer.send(msg::FileOffer{0xabc, "killed.bin", 4000, std::nullopt});
    EXPECT_EQ(peer.next_file_message(10s), Message(msg::FileAccept{0xabc})) << rig.report();
    peer.send(msg::FileChunk{0xabc, 0, half});
    rig.server.signal(SIGKILL);
    // The folder is listed only once the process is gone and can no longer change it.
    ASSERT_TRUE(rig.server.wait(10s));
  }
  // The id 0xabc shows up in the partial name as "abc".
  ASSERT_EQ(partial_files(), (std::vector<std::string>{".killed.bin.abc.part", ".report.2024.part"}));
  write_file(in / ".someone else's.txt.1.PART", "not ours");
  // This name has the full partial form but no transfer made it, so a cleanup that goes by the
  // pattern alone would delete it.
  write_file(in / ".notes.txt.1a2b.part", "the user's own");

  // The next run removes it when it starts, and nothing else, then or later.
  const std::size_t from = rig.server_lines();
  rig.start_server();
  rig.expect_server("removed a partial file left by an earlier run: " + (in / ".killed.bin.abc.part").string(),
                    Rig::kWait, from);
  RawPeer peer(rig, phone, "phone");
  peer.send(msg::FileOffer{0xdef, "stopped.bin", 4000, std::nullopt});
  EXPECT_EQ(peer.next_file_message(10s), Message(msg::FileAccept{0xdef})) << rig.report();
  const std::vector<std::string> others = {".notes.txt.1a2b.part", ".report.2024.part"};
  // The new transfer's own partial file is there, while of the earlier ones only the killed
  // transfer's is gone.
  EXPECT_EQ(partial_files(),
            (std::vector<std::string>{".notes.txt.1a2b.part", ".report.2024.part", ".stopped.bin.def.part"}));
  EXPECT_TRUE(fs::exists(in / ".someone else's.txt.1.PART"));

  // Asked to stop in the middle of a transfer: the sender is told, the partial file
  // goes, and the process ends by itself.
  peer.send(msg::FileChunk{0xdef, 0, half});
  rig.server.signal(SIGTERM);
  EXPECT_EQ(peer.next_file_message(10s), Message(msg::FileCancel{0xdef, "'desk' is stopping"})) << rig.report();
  const auto ended = rig.server.wait(10s);
  ASSERT_TRUE(ended) << rig.report();
  EXPECT_EQ(ended->code, 0) << rig.report();
  // Checked after the exit, when the cleanup of the stopped transfer has to be complete.
  EXPECT_EQ(partial_files(), others) << rig.report();
  EXPECT_EQ(read_file(in / ".notes.txt.1a2b.part"), "the user's own");
  EXPECT_EQ(read_file(in / ".report.2024.part"), "rrrrrrrr");
  EXPECT_TRUE(rig.server_log.find("stopping (SIGTERM): ending file transfers")) << rig.report();
}

}  // namespace
}  // namespace corvane::e2e
