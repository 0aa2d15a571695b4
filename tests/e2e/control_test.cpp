// `corvane send` and the local control port with real programs: a file whose name
// is not UTF-8 is sent under a readable name; a path the request line cannot carry
// is refused and no other file goes; a port held by another user's program learns
// nothing and the send fails.
#include <unistd.h>

#include "e2e_fixture.hpp"
#include "harness/net.hpp"

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using testing::folder_entries;

// The client holds the control port; both are connected.
void client_holds_the_port(Rig& rig) {
  rig.start_client();
  rig.expect_control_port_listening();
  rig.start_server();
  rig.expect_client("connected to server 'desk'", 40s);
  rig.expect_server("client 'laptop' connected from ");
}

using ControlPort = TwoMachines;

TEST_F(ControlPort, AFileWhoseNameIsNotUtf8IsSentWithReplacementCharacters) {
  Rig& rig = make_rig();
  client_holds_the_port(rig);
  // "café.txt" written in Latin-1, beside a file named with the text the old
  // conversion made of it.
  const fs::path file = rig.root.path() / "caf\xe9.txt";
  write_file(file, "latin-1 named");
  write_file(rig.root.path() / "caf\xef\xbf\xbd.txt", "another file");
  EXPECT_EQ(outcome(rig.send_file(file)), "0: sent 13 bytes to server\n") << rig.report();
  const fs::path in = rig.downloads(rig.server_dir);
  EXPECT_EQ(folder_entries(in), std::vector<std::string>{"caf\xef\xbf\xbd.txt"});
  EXPECT_EQ(read_file(in / "caf\xef\xbf\xbd.txt"), "latin-1 named");
}

TEST_F(ControlPort, APathTheRequestLineCannotCarryIsRefusedAndNoOtherFileGoes) {
  Rig& rig = make_rig();
  client_holds_the_port(rig);
  const fs::path dir = rig.root.path();
  // Each named file has a neighbour that a cut or trimmed line would name instead.
  write_file(dir / "a", "the part before the line feed");
  write_file(dir / "a\nb.txt", "the named one");
  write_file(dir / "z.txt", "without the blanks");
  write_file(dir / "z.txt  ", "the named one");
  const std::string carry = ", which a request to Corvane cannot carry; rename it\n";
  EXPECT_EQ(outcome(rig.send_file(dir / "a\nb.txt")),
            "1: Error: cannot send \"" + (dir / "a").string() + "\\nb.txt\": it holds a control character" + carry)
      << rig.report();
  EXPECT_EQ(outcome(rig.send_file(dir / "z.txt  ")),
            "1: Error: cannot send \"" + (dir / "z.txt  ").string() + "\": it ends in white space" + carry)
      << rig.report();
  // A file that can travel goes; then nothing else has arrived.
  write_file(dir / "fine.txt", "ok");
  EXPECT_EQ(outcome(rig.send_file(dir / "fine.txt")), "0: sent 2 bytes to server\n") << rig.report();
  EXPECT_EQ(folder_entries(rig.downloads(rig.server_dir)), std::vector<std::string>{"fine.txt"});
}

// A program of user nobody (Debian's python3 under setpriv) on 127.0.0.1:24851 that answers
// every connection as an instance would and prints what it was sent.
constexpr const char* kSquatter = R"(
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 24851))
s.listen(8)
print("listening", flush=True)
while True:
    c, _ = s.accept()
    c.sendall(b"ok\tsent 9 bytes to laptop\n")
    c.settimeout(20)
    got = b""
    try:
        while True:
            b = c.recv(4096)
            if not b:
                break
            got += b
    except OSError:
        pass
    print("told %r" % got, flush=True)
    c.close()
)";

TEST(ControlPortSquatted, AnotherUsersProgramOnThePortLearnsNothingAndTheSendFails) {
  if (auto why = program_missing()) FAIL() << *why;
  ASSERT_EQ(::geteuid(), 0u) << "this test starts a program as another user, which needs root";
  // 127.0.0.1:24851 must be this test's alone.
  ASSERT_TRUE(enter_private_network()) << "this system allows no private network namespace";
  TempDir dir;
  ProcessOptions squat;
  squat.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c", kSquatter};
  squat.pipe_output = true;
  Process squatter = Process::start(squat);
  ASSERT_TRUE(squatter.wait_for_output("listening\n", 20s)) << "the squatter did not start: " << squatter.output();

  const fs::path file = dir.path() / "secret report.pdf";
  write_file(file, "secret");
  ProcessOptions send;
  send.argv = {corvane_program(), "send", file.string(), "--to", "laptop"};
  send.env = {{"NO_COLOR", "1"}};
  const RunResult r = run_corvane_command(send, 60s, dir.path());
  EXPECT_EQ(outcome(r),
            "1: Error: the control port 127.0.0.1:24851 is held by a program of another user (uid 65534), not by "
            "your Corvane; nothing was sent\n");
  // The squatter got the connection and not a byte of the request.
  EXPECT_TRUE(squatter.wait_for_output("told b''\n", 20s)) << squatter.output();
  EXPECT_EQ(squatter.output().find("secret"), std::string::npos) << squatter.output();
  squatter.kill();
}

}  // namespace
}  // namespace corvane::e2e
