/*
 * Checks how certificate fingerprints are computed and compared, and how network errors turn into
 * text. A fingerprint is the SHA-256 of the raw certificate bytes in lowercase hex, and a
 * configured one is normalized to that form before it is compared. The tests therefore pin both
 * the digest and exactly which characters normalization touches.
 */
#include "corvane/net/fingerprint.hpp"

#include <gtest/gtest.h>

#include "corvane/net/net_error.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

TEST(Fingerprint, Sha256OfTheDerInLowercaseHex) {
  const std::vector<std::uint8_t> abc{'a', 'b', 'c'};
  EXPECT_EQ(cert_fingerprint(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Empty input is hashed like any other, not refused.
  EXPECT_EQ(cert_fingerprint({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

struct NormalizeCase {
  std::string configured;
  std::string normalized;
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, LowersLettersAndDropsColonsOnly) {
  EXPECT_EQ(normalize_fingerprint(GetParam().configured), GetParam().normalized);
}

INSTANTIATE_TEST_SUITE_P(Table, Normalize,
                         ::testing::Values(NormalizeCase{"AB:CD:EF", "abcdef"},
                                           NormalizeCase{"ab cd", "ab cd"},  // no trimming or other separators
                                           NormalizeCase{"abc ", "abc "}, NormalizeCase{"AB-CD", "ab-cd"},
                                           NormalizeCase{"\xc3\x84:Z", "\xc3\x84z"},  // only A-Z change
                                           NormalizeCase{"", ""}));

// The loop takes two digits at a time, so "ab12" would become "AB:12". Reading i + 1 relies on the
// even length of a SHA-256 hex digest, 64 digits.
TEST(Fingerprint, PastedUpperCaseWithColonsMatchesTrailingSpaceDoesNot) {
  std::string fp = test::server_identity().fingerprint();
  std::string pasted;
  for (std::size_t i = 0; i < fp.size(); i += 2) {
    if (i) pasted += ':';
    pasted += static_cast<char>(std::toupper(fp[i]));
    pasted += static_cast<char>(std::toupper(fp[i + 1]));
  }
  EXPECT_EQ(normalize_fingerprint(pasted), fp);
  EXPECT_NE(normalize_fingerprint(pasted + " "), fp);
}

// The display text puts the kind before the detail, while the causes of the converted Error hold
// the detail alone. An error with no detail, such as no_peer_cert, ends up with an empty list of
// causes.
TEST(NetError, DisplayTextsAndCauses) {
  struct Case {
    NetError error;
    std::string display;
    std::vector<std::string> causes;
  };
  const std::vector<Case> cases = {
      {NetError::io("tls handshake eof"), "io: tls handshake eof", {"tls handshake eof"}},
      {NetError::tls("bad key"), "tls: bad key", {"bad key"}},
      {NetError::frame(FrameError::too_large(8388609)),
       "frame: " + FrameError::too_large(8388609).display(),
       {FrameError::too_large(8388609).display()}},
      {NetError::no_peer_cert(), "peer presented no certificate", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    Error e = to_error(c.error);
    EXPECT_EQ(e.message(), c.display);
    EXPECT_EQ(e.causes(), c.causes);
  }
}

}  // namespace
}  // namespace corvane
