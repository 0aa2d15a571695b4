// Our TLS ends against independent peers: openssl s_client / s_server and gnutls-cli.
#include <gtest/gtest.h>

#include <openssl/pem.h>

#include "corvane/net/framed.hpp"
#include "corvane/net/tls.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::Runtime;

// cert.der, cert.pem and key.pem of `id` in `dir`.
struct IdentityFiles {
  std::string cert_der, cert_pem, key_pem;
};

// Converts the identity's DER to PEM for the command-line tools. cert.der keeps the original
// bytes, so that a hash of the file is a hash of the certificate itself.
IdentityFiles write_identity_files(const std::filesystem::path& dir, const Identity& id) {
  IdentityFiles f{(dir / "cert.der").string(), (dir / "cert.pem").string(), (dir / "key.pem").string()};
  test::write_file(f.cert_der, id.cert_der);
  // d2i_X509 moves the pointer it is given past what it parsed, so it gets a copy; the same goes
  // for the key below.
  const unsigned char* c = id.cert_der.data();
  X509* cert = d2i_X509(nullptr, &c, static_cast<long>(id.cert_der.size()));
  const unsigned char* k = id.key_der.data();
  EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &k, static_cast<long>(id.key_der.size()));
  FILE* out = std::fopen(f.cert_pem.c_str(), "w");
  PEM_write_X509(out, cert);
  std::fclose(out);
  out = std::fopen(f.key_pem.c_str(), "w");
  // With no cipher and no passphrase the key is written unencrypted, so the tools can load it
  // without prompting.
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
  return f;
}

// The 15 s exceed the 5 s and 10 s limits the tests give tls_accept, so a handshake that times out
// comes back as an error, and the throw is left for an accept that never finishes. The result is
// moved out of the future, which can be waited on only once.
std::expected<TlsEstablished, NetError> wait(std::future<std::expected<TlsEstablished, NetError>>& f) {
  if (f.wait_for(15s) != std::future_status::ready) throw std::runtime_error("accept timed out");
  return f.get();
}

// `version` goes to s_client as an option, unchanged. `label` becomes part of the test's name, so
// it may hold only letters, digits and underscores.
struct RefusedClient {
  std::string label;
  bool with_cert;
  std::string version;
};

class ServerRefuses : public ::testing::TestWithParam<RefusedClient> {};

// Each case breaks one requirement and keeps the other: TLS 1.3 without a certificate, or a
// certificate over TLS 1.2. The verdict is read on the server, because a TLS 1.3 client can finish
// its handshake before the server rejects its certificate.
TEST_P(ServerRefuses, HandshakeFailsOnTheServer) {
  Runtime rt;
  testing::TempDir dir;
  auto files = write_identity_files(dir.path(), test::client_identity());
  auto listener = test::local_listener(rt.executor());
  auto config = *ServerTlsConfig::create(test::server_identity());
  auto accepted = rt.start(tls_accept(listener, config, 5s));

  std::vector<std::string> argv{"timeout",          "10",          "openssl",
                                "s_client",         "-connect",    test::address_of(listener),
                                GetParam().version, "-servername", "corvane"};
  if (GetParam().with_cert) argv.insert(argv.end(), {"-cert", files.cert_pem, "-key", files.key_pem});
  auto client = test::start_child(argv);
  auto result = wait(accepted);
  client.finish(5s);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), NetError::Kind::Io) << result.error().display();
  // A timeout is also of kind Io, so without this check a client that merely hung would pass as
  // refused.
  EXPECT_NE(result.error().display(), "io: tls handshake timed out");
}

INSTANTIATE_TEST_SUITE_P(Clients, ServerRefuses,
                         ::testing::Values(RefusedClient{"no_certificate", false, "-tls1_3"},
                                           RefusedClient{"tls12_only", true, "-tls1_2"}),
                         [](const auto& info) { return info.param.label; });

TEST(TlsInterop, ClientRefusesTls12OnlyServer) {
  Runtime rt;
  testing::TempDir dir;
  auto files = write_identity_files(dir.path(), test::server_identity());
  // Opened only to learn a free port, then closed so that s_server can bind it.
  auto probe = test::local_listener(rt.executor());
  std::string address = test::address_of(probe);
  probe.close();
  auto server = test::start_child({"timeout", "15", "openssl", "s_server", "-accept", address, "-tls1_2", "-cert",
                                   files.cert_pem, "-key", files.key_pem, "-naccept", "1"});
  // s_server prints ACCEPT once it listens. Connecting sooner could be refused, which is an Io
  // error too; the check for "protocol" below tells the two apart.
  ASSERT_TRUE(server.wait_for_output("ACCEPT", 10s)) << server.output();

  // No pin is given, so a fingerprint mismatch cannot be what ends the connection.
  auto connected = rt.run(tls_connect(rt.executor(), address, test::client_identity(), std::nullopt));
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().kind(), NetError::Kind::Io);
  EXPECT_NE(connected.error().display().find("protocol"), std::string::npos) << connected.error().display();
}

TEST(TlsInterop, GnutlsClientWithCertificateExchangesFrames) {
  Runtime rt;
  testing::TempDir dir;
  auto files = write_identity_files(dir.path(), test::client_identity());
  auto sha = test::start_child({"sha256sum", files.cert_der});
  // sha256sum prints 64 hex digits and then the file name; only the digits are kept. This gives an
  // expected fingerprint that does not depend on our own hashing.
  std::string expected_fp = sha.finish(5s).substr(0, 64);

  auto listener = test::local_listener(rt.executor());
  auto config = *ServerTlsConfig::create(test::server_identity());
  auto accepted = rt.start(tls_accept(listener, config, 10s));
  // --insecure lets gnutls-cli go on with a server certificate it cannot verify, and the priority
  // string drops every protocol version before adding TLS 1.3 back.
  auto client =
      test::start_child({"timeout", "15", "gnutls-cli", "--insecure", "--priority", "NORMAL:-VERS-ALL:+VERS-TLS1.3",
                         "--x509certfile=" + files.cert_pem, "--x509keyfile=" + files.key_pem, "-p",
                         std::to_string(listener.local_endpoint().port()), "127.0.0.1"});
  auto server = wait(accepted);
  ASSERT_TRUE(server) << server.error().display() << "\n" << client.output();
  EXPECT_EQ(server->fingerprint, expected_fp);

  auto [reader_half, writer_half] = split(server->stream);
  ASSERT_TRUE(rt.run(write_frame(writer_half, msg::Heartbeat{})));
  // The length is needed because the frame starts with zero bytes: built from the literal alone,
  // the string would be empty. The same five bytes are expected from our writer and then fed to
  // our reader.
  const std::string heartbeat_frame("\x00\x00\x00\x01\x03", 5);
  EXPECT_TRUE(client.wait_for_output(heartbeat_frame, 10s)) << client.output();

  client.write_stdin(heartbeat_frame);
  FramedReader reader(reader_half);
  auto got = rt.run(reader.read_frame());
  ASSERT_TRUE(got) << got.error().display();
  ASSERT_TRUE(got->has_value());
  EXPECT_TRUE(std::holds_alternative<msg::Heartbeat>(**got));

  client.close_stdin();  // gnutls-cli ends the session: end of stream here
  auto end = rt.run(reader.read_frame());
  ASSERT_TRUE(end) << end.error().display();
  // An orderly end is a successful read without a message, not an error.
  EXPECT_FALSE(end->has_value());
  client.finish(5s);
}

}  // namespace
}  // namespace corvane
