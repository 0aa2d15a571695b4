/*
 * Makes the machine's self-signed certificate and private key, and keeps both as DER files in one
 * folder. load_or_create_identity reads the pair when both files exist; otherwise it has
 * generate_identity build a new pair in memory, writes it out and returns it. Generation fills in
 * the certificate field by field and signs it at the end. An OpenSSL failure becomes an Error
 * carrying the text of the error queue, a file failure one carrying the system's message.
 */
#include "corvane/net/identity.hpp"

#include <asio/ip/address.hpp>
#include <openssl/bn.h>
#include <openssl/rand.h>

#include "corvane/core/atomic_file.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/net/fingerprint.hpp"
#include "openssl_util.hpp"

namespace corvane {

std::string Identity::fingerprint() const { return cert_fingerprint(cert_der); }

namespace {

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// One subject alternative name, or null when the name can be neither an
// address nor a DNS name (non-ASCII). Such a name is simply left out: peers
// are trusted by fingerprint only.
ossl::Name alt_name(std::string_view text, bool& failed) {
  // Null has two meanings, told apart by `failed`: set, OpenSSL could not build the entry and the
  // caller gives up; untouched, the name is skipped.
  asio::error_code ec;
  auto addr = asio::ip::make_address(std::string(text), ec);
  ossl::Name name(GENERAL_NAME_new());
  if (!name) return failed = true, nullptr;
  if (!ec) {
    auto* octets = ASN1_OCTET_STRING_new();
    bool ok = octets != nullptr;
    if (addr.is_v4()) {
      auto b = addr.to_v4().to_bytes();
      ok = ok && ASN1_OCTET_STRING_set(octets, b.data(), static_cast<int>(b.size()));
    } else {
      auto b = addr.to_v6().to_bytes();
      ok = ok && ASN1_OCTET_STRING_set(octets, b.data(), static_cast<int>(b.size()));
    }
    if (!ok) {
      ASN1_OCTET_STRING_free(octets);
      return failed = true, nullptr;
    }
    // From here the name owns `octets`, so only the failure path above frees it by hand. The DNS
    // branch below treats `ia5` the same way.
    GENERAL_NAME_set0_value(name.get(), GEN_IPADD, octets);
    return name;
  }
  if (!is_ascii(text)) return nullptr;
  auto* ia5 = ASN1_IA5STRING_new();
  if (!ia5 || !ASN1_STRING_set(ia5, text.data(), static_cast<int>(text.size()))) {
    ASN1_IA5STRING_free(ia5);
    return failed = true, nullptr;
  }
  GENERAL_NAME_set0_value(name.get(), GEN_DNS, ia5);
  return name;
}

// Runs an OpenSSL i2d function twice, first without a target to learn the length, then to write.
// An empty result means that the encoding failed.
template <typename T, typename Encode>
std::vector<std::uint8_t> to_der(T* obj, Encode encode) {
  int len = encode(obj, nullptr);
  if (len <= 0) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(len));
  // The encoder moves the pointer it is given past the bytes written, so it gets a separate
  // variable.
  unsigned char* p = out.data();
  encode(obj, &p);
  return out;
}

// Far more than a certificate or key of ours takes.
constexpr std::size_t MAX_IDENTITY_FILE_BYTES = 65536;

// The whole file as bytes; only a regular file is read.
std::error_code read_whole(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
  auto text = read_regular_file(path, MAX_IDENTITY_FILE_BYTES);
  if (!text) return text.error();
  out.assign(text->begin(), text->end());
  return {};
}

}  // namespace

Result<Identity> generate_identity(std::string_view machine_name) {
  // Has to run right after the failing call, while the error queue still holds that call's
  // reasons.
  auto fail = [](std::string_view what) { return std::unexpected(Error(ossl::error_text(what))); };

  ossl::PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return fail("generating the P-256 key");

  ossl::X509Ptr cert(X509_new());
  if (!cert || !X509_set_version(cert.get(), X509_VERSION_3)) return fail("creating the certificate");

  // A random positive 64-bit serial number.
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) return fail("creating the serial number");
  // With the top bit cleared a first byte of 0xff becomes 0x7f, so the value stays below 2^63 and
  // its DER integer fits in 8 bytes without a sign byte.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  // Writes into the serial number the certificate already owns, so `bn` is the only thing left to
  // free.
  bool serial_ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  if (!serial_ok) return fail("setting the serial number");

  // Fixed wide validity: nothing checks it, trust rests on the fingerprint.
  if (!ASN1_TIME_set_string_X509(X509_getm_notBefore(cert.get()), "19750101000000Z") ||
      !ASN1_TIME_set_string_X509(X509_getm_notAfter(cert.get()), "40960101000000Z"))
    return fail("setting the validity period");

  // This points into the certificate, so adding the entry changes the subject in place. It must be
  // filled before it is copied as the issuer; equal names are what a self-signed certificate
  // carries.
  X509_NAME* subject = X509_get_subject_name(cert.get());
  if (!X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                  reinterpret_cast<const unsigned char*>("corvane self-signed certificate"), -1, -1,
                                  0) ||
      !X509_set_issuer_name(cert.get(), subject) || !X509_set_pubkey(cert.get(), key.get()))
    return fail("setting the certificate names");

  ossl::Names names(sk_GENERAL_NAME_new_null());
  if (!names) return fail("creating the alternative names");
  // The second name is the one tls_connect sends as its server name.
  for (std::string_view n : {machine_name, TLS_SERVER_NAME}) {
    bool failed = false;
    ossl::Name entry = alt_name(n, failed);
    if (failed) return fail("creating an alternative name");
    if (!entry) continue;
    if (!sk_GENERAL_NAME_push(names.get(), entry.get())) return fail("adding an alternative name");
    // The list owns the entry only once the push has succeeded. Releasing earlier would leak it on
    // failure, and not releasing would free it twice.
    entry.release();
  }
  if (!X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT))
    return fail("adding the alternative names");

  // The signature covers all the fields set above, so any change to the certificate belongs before
  // this line.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return fail("signing the certificate");

  Identity id;
  id.cert_der = to_der(cert.get(), [](X509* c, unsigned char** p) { return i2d_X509(c, p); });
  ossl::Pkcs8 p8(EVP_PKEY2PKCS8(key.get()));
  if (!p8) return fail("encoding the private key");
  id.key_der =
      to_der(p8.get(), [](PKCS8_PRIV_KEY_INFO* k, unsigned char** p) { return i2d_PKCS8_PRIV_KEY_INFO(k, p); });
  if (id.cert_der.empty() || id.key_der.empty()) return fail("encoding the identity");
  return id;
}

Result<Identity> load_or_create_identity(const std::filesystem::path& folder, std::string_view machine_name) {
  const auto cert_path = folder / "cert.der";
  const auto key_path = folder / "key.der";

  auto io_error = [](std::error_code ec) { return std::unexpected(Error(ec.message())); };

  // An error is kept apart from a missing file: a folder that cannot be examined ends the call
  // here instead of leading to a new identity with another fingerprint.
  std::error_code ec;
  bool have_cert = std::filesystem::exists(cert_path, ec);
  bool have_key = !ec && std::filesystem::exists(key_path, ec);
  if (ec) return io_error(ec);

  Identity id;
  // The bytes are returned unparsed; make_tls_context is where a damaged or mismatched pair is
  // noticed. If either file is missing, both are made anew, as a fresh key would not fit an old
  // certificate.
  if (have_cert && have_key) {
    if (auto e = read_whole(cert_path, id.cert_der)) return io_error(e);
    if (auto e = read_whole(key_path, id.key_der)) return io_error(e);
    return id;
  }

  // The folder holds the private key: its owner alone may change what is in it.
  if (auto e = create_folders(folder, FolderAccess::OwnerOnly)) return io_error(e);
  auto generated = generate_identity(machine_name);
  if (!generated) return std::unexpected(generated.error());
  if (auto e = write_file_atomically(cert_path, generated->cert_der, FileAccess::Normal)) return io_error(e);
  if (auto e = write_file_atomically(key_path, generated->key_der, FileAccess::OwnerOnly)) return io_error(e);
  return generated;
}

}  // namespace corvane
