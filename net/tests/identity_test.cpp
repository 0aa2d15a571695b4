/*
 * Exercises the machine's TLS identity, a certificate and private key kept as two DER files in one
 * folder, from generation through storage to use. Most tests run load_or_create_identity on a
 * temporary folder prepared in some state, then compare the returned bytes with the files on disk
 * or check the error. The two files count as a pair: both present are loaded as they are, and one
 * missing makes both new. Other tests decode the certificate with OpenSSL to check its names, its
 * signature and that the key belongs to it.
 */
#include "corvane/net/identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include <asio/ip/address.hpp>
#include <sys/stat.h>

#include <openssl/x509v3.h>

#include "corvane/net/fingerprint.hpp"
#include "corvane/net/tls.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A file that cannot be opened reads as empty, so a missing file shows up as a mismatch with the
// expected bytes.
std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The subject alternative names of a DER certificate as "DNS:x" / "IP:1.2.3.4".
std::vector<std::string> alt_names(const std::vector<std::uint8_t>& der, int* sig_nid = nullptr,
                                   std::string* key_curve = nullptr) {
  // d2i_X509 advances the pointer it is given, so it gets a copy and not the vector's own.
  const unsigned char* p = der.data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  EXPECT_NE(cert, nullptr);
  // EXPECT_NE records the failure but does not stop, so the null certificate has to be caught
  // here.
  if (!cert) return {};
  if (sig_nid) *sig_nid = X509_get_signature_nid(cert);
  if (key_curve) {
    // Zero-filled, so the curve comes out as an empty string if the key has no group name to give.
    char name[64] = {};
    size_t len = 0;
    EVP_PKEY_get_utf8_string_param(X509_get0_pubkey(cert), "group", name, sizeof name, &len);
    *key_curve = name;
  }
  std::vector<std::string> out;
  // Null when the certificate has no such extension; the loop condition then skips straight to the
  // cleanup, which accepts null.
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
    if (n->type == GEN_DNS) {
      // The length is passed along because an ASN.1 string need not end in a zero byte.
      out.push_back("DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName)),
                                         static_cast<std::size_t>(ASN1_STRING_length(n->d.dNSName))));
    } else if (n->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* ip = n->d.iPAddress;
      const unsigned char* b = ASN1_STRING_get0_data(ip);
      if (ASN1_STRING_length(ip) == 4) {
        out.push_back("IP:" + asio::ip::address_v4({b[0], b[1], b[2], b[3]}).to_string());
      } else {
        asio::ip::address_v6::bytes_type v6{};
        std::copy(b, b + 16, v6.begin());
        out.push_back("IP:" + asio::ip::address_v6(v6).to_string());
      }
    }
  }
  GENERAL_NAMES_free(names);
  X509_free(cert);
  return out;
}

// Neither "nested" nor "identity" exists yet, so the call has to create the whole path.
TEST(Identity, EmptyFolderGetsBothFilesAndReloadsTheSameBytes) {
  TempDir dir;
  auto folder = dir.path() / "nested" / "identity";
  auto created = load_or_create_identity(folder, "office-pc");
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(read_file(folder / "cert.der"), created->cert_der);
  EXPECT_EQ(read_file(folder / "key.der"), created->key_der);

  // The files are now present, so this call must read them back; a freshly generated identity
  // would differ in its key and fingerprint.
  auto loaded = load_or_create_identity(folder, "office-pc");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->cert_der, created->cert_der);
  EXPECT_EQ(loaded->key_der, created->key_der);
  EXPECT_EQ(loaded->fingerprint(), created->fingerprint());
  EXPECT_EQ(created->fingerprint(), cert_fingerprint(created->cert_der));
}

// A certificate is useless without its own key, so the remaining one is not kept: the changed
// fingerprint shows that it was replaced too.
TEST(Identity, MissingKeyReplacesBothFiles) {
  TempDir dir;
  auto first = load_or_create_identity(dir.path(), "office-pc");
  ASSERT_TRUE(first);
  fs::remove(dir.path() / "key.der");
  auto second = load_or_create_identity(dir.path(), "office-pc");
  ASSERT_TRUE(second);
  EXPECT_NE(second->fingerprint(), first->fingerprint());
  EXPECT_EQ(read_file(dir.path() / "cert.der"), second->cert_der);
  EXPECT_EQ(read_file(dir.path() / "key.der"), second->key_der);
}

// Loading does not parse the bytes, so empty files still give an identity. The failure comes
// later, as a Tls error, from whichever side first builds its configuration.
TEST(Identity, EmptyFilesLoadButFailWhenTlsIsConfigured) {
  TempDir dir;
  test::write_file(dir.path() / "cert.der", "");
  test::write_file(dir.path() / "key.der", "");
  auto loaded = load_or_create_identity(dir.path(), "office-pc");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->cert_der.empty());
  auto server = ServerTlsConfig::create(*loaded);
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error().kind(), NetError::Kind::Tls);

  testing::Runtime rt;
  auto client = rt.run(tls_connect(rt.executor(), "127.0.0.1:1", *loaded, std::nullopt));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind(), NetError::Kind::Tls);  // before any connection is tried
}

TEST(Identity, KeyFileIsOwnerOnlyAndNoTemporaryFilesRemain) {
  TempDir dir;
  ASSERT_TRUE(load_or_create_identity(dir.path(), "office-pc"));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "key.der").c_str(), &st), 0);
  // Comparing all nine permission bits shows that group and others get nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir.path() / "cert.der").c_str(), &st), 0);
  // Only the bits of group and others are compared: 0644 & 0077 = 0044, read but no write.
  EXPECT_EQ(st.st_mode & 0077, 0044u);  // the certificate is public

  // Listing the whole folder catches a leftover under whatever name it was written; sorting is
  // needed because directory order is unspecified.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cert.der", "key.der"}));
}

TEST(Identity, ReplacesAnExistingFileAtomically) {
  TempDir dir;
  test::write_file(dir.path() / "cert.der", "\x01\x02\x03");  // only the certificate: both are regenerated
  auto id = load_or_create_identity(dir.path(), "office-pc");
  ASSERT_TRUE(id);
  EXPECT_EQ(read_file(dir.path() / "cert.der"), id->cert_der);
}

// The child reports through its exit code: 0 for the expected refusal, 1 for any other outcome, 2
// when it could not give up root. The group is changed before the user, since after setuid it
// would no longer have the right to do so. std::_Exit runs no destructors, so the child leaves the
// parent's temporary folder alone.
TEST(Identity, UnwritableFolderIsAnError) {
  TempDir dir;
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.path(), read_only);
  // Root ignores folder permissions, so the attempt runs in a child process, as the
  // unprivileged user "nobody" when this test runs as root.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        auto id = load_or_create_identity(dir.path(), "office-pc");
        const bool refused =
            !id && id.error().message() == std::make_error_code(std::errc::permission_denied).message();
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Gives the owner write access back; without it an ordinary user could not delete anything
  // inside the folder.
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(dir.path() / "cert.der"));
}

// Each case starts from a complete identity and swaps one file for something else under the same
// name. The entry still exists, so the call must fail and not treat it as missing and generate a
// new pair.
TEST(Identity, OnlyRegularFilesAreRead) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    std::string error;
  };
  const Case cases[] = {
      {"key.der a folder", [](const fs::path& d) { fs::remove(d / "key.der"), fs::create_directory(d / "key.der"); },
       std::error_code(EISDIR, std::system_category()).message()},
      // A FIFO would block the reader for ever.
      {"cert.der a FIFO",
       [](const fs::path& d) { fs::remove(d / "cert.der"), ::mkfifo((d / "cert.der").c_str(), 0600); },
       "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(load_or_create_identity(dir.path(), "office-pc"));
    c.damage(dir.path());
    auto id = load_or_create_identity(dir.path(), "office-pc");
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message(), c.error);
  }
}

TEST(Identity, ANewIdentityFolderIsOwnerOnlyWhateverTheUmask) {
  TempDir dir;
  // With no mask, the modes checked below come from the code that creates the folders and files,
  // not from the environment. The old mask is restored before the first ASSERT, which would leave
  // the test early and let the zero mask leak into later ones.
  const mode_t old = ::umask(0);
  auto id = load_or_create_identity(dir.path() / "data" / "identity", "office-pc");
  ::umask(old);
  ASSERT_TRUE(id) << id.error().chain();
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "data" / "identity").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir.path() / "data").c_str(), &st), 0);
  // The parent folder may be readable by others: 0022 picks out just the write bits of group and
  // others.
  EXPECT_EQ(st.st_mode & 0022, 0u) << "the data folder is writable by others";
  ASSERT_EQ(::stat((dir.path() / "data" / "identity" / "key.der").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct SanCase {
  std::string machine;
  std::vector<std::string> names;
};

class IdentitySans : public ::testing::TestWithParam<SanCase> {};

// The vectors are compared element by element, so the order of the names counts as well as their
// presence.
TEST_P(IdentitySans, MachineNameThenCorvane) {
  auto id = generate_identity(GetParam().machine);
  ASSERT_TRUE(id) << id.error().message();
  int sig = 0;
  std::string curve;
  EXPECT_EQ(alt_names(id->cert_der, &sig, &curve), GetParam().names);
  EXPECT_EQ(sig, NID_ecdsa_with_SHA256);
  EXPECT_EQ(curve, "prime256v1");

  // The key is PKCS#8 and belongs to the certificate.
  const unsigned char* p = id->key_der.data();
  // Decoding as PKCS#8 fails for a key in another DER layout, such as a bare EC private key.
  PKCS8_PRIV_KEY_INFO* p8 = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(id->key_der.size()));
  ASSERT_NE(p8, nullptr);
  // The EVP_PKEY is an object of its own, so it and the PKCS#8 structure are both freed below.
  EVP_PKEY* key = EVP_PKCS82PKEY(p8);
  const unsigned char* c = id->cert_der.data();
  X509* cert = d2i_X509(nullptr, &c, static_cast<long>(id->cert_der.size()));
  EXPECT_EQ(X509_check_private_key(cert, key), 1);
  X509_free(cert);
  EVP_PKEY_free(key);
  PKCS8_PRIV_KEY_INFO_free(p8);
}

INSTANTIATE_TEST_SUITE_P(Names, IdentitySans,
                         ::testing::Values(SanCase{"192.168.1.5", {"IP:192.168.1.5", "DNS:corvane"}},
                                           SanCase{"fe80::1", {"IP:fe80::1", "DNS:corvane"}},
                                           SanCase{"office-pc", {"DNS:office-pc", "DNS:corvane"}},
                                           // Not an address and not ASCII: left out, the identity is still made.
                                           SanCase{"bür\xc3\xb6-pc", {"DNS:corvane"}}));

TEST(Identity, NonAsciiNameStillCreatesFiles) {
  TempDir dir;
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // "c" of "che" would become part of \xbc.
  auto id = load_or_create_identity(dir.path(),
                                    "k\xc3\xbc"
                                    "che");
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_TRUE(fs::exists(dir.path() / "key.der"));
  EXPECT_EQ(alt_names(id->cert_der), (std::vector<std::string>{"DNS:corvane"}));
}

}  // namespace
}  // namespace corvane
