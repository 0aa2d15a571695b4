// Helpers for the transport tests: identities, TLS pairs on 127.0.0.1 and child
// processes. The runtime, processes, files, temporary folders and log capture are
// corvane::testing's.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "corvane/net/framed.hpp"
#include "corvane/net/identity.hpp"
#include "corvane/net/tls.hpp"
#include "corvane/testing/files.hpp"
#include "corvane/testing/log_capture.hpp"
#include "corvane/testing/process.hpp"
#include "corvane/testing/runtime.hpp"
#include "corvane/testing/temp_dir.hpp"

namespace corvane::test {

// Two identities generated once per test binary.
const Identity& server_identity();
const Identity& client_identity();

// A listener on 127.0.0.1 with a free port.
asio::ip::tcp::acceptor local_listener(asio::any_io_executor ex);
std::string address_of(const asio::ip::tcp::acceptor& listener);

// Both ends of one TLS connection between our own client and server.
struct TlsPair {
  TlsEstablished server;  // fingerprint: the client's
  TlsEstablished client;  // fingerprint: the server's
};
TlsPair connect_pair(testing::Runtime& rt);

// Reads from `conn` until `want` bytes came or the connection ended; how many came.
asio::awaitable<std::size_t> read_bytes(std::shared_ptr<TlsConnection> conn, std::size_t want);

// A message's frame, as it goes on the wire.
std::vector<std::uint8_t> frame_of(const Message& m);

// One connection whose client end writes raw bytes and whose server end reads them
// with a FramedReader.
struct FramedLink {
  testing::Runtime rt;
  TlsPair pair = connect_pair(rt);
  FramedReader reader{ReadHalf{pair.server.stream}};

  void send_raw(std::vector<std::uint8_t> bytes);
};

// A child process with a pipe to its standard input and one from its standard
// output and error together.
testing::Process start_child(const std::vector<std::string>& argv);

using testing::write_file;

}  // namespace corvane::test
