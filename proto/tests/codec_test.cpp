/*
 * Checks the codec from both sides: fixed byte strings pin the wire format, and round trips cover
 * each message kind. Small helpers build frames by hand with their own varint and header code, so
 * an error in the encoder cannot hide behind the same error in the expected bytes. Tables of cases
 * drive the parameterized tests for worked frames, boundaries, decode errors, long varints,
 * hostile counts and error texts. Single tests then cover streams of frames, the size limit and
 * the repair of invalid text.
 */
#include "corvane/proto/codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "corvane/testing/allocation_probe.hpp"

namespace corvane::msg {
// Readable failure output for messages.
template <class... Ts>
void PrintTo(const std::variant<Ts...>& m, std::ostream* os) {
  *os << message_kind_name(m);
}
}  // namespace corvane::msg

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "00 0A ff" -> {0x00, 0x0A, 0xFF}; blanks are ignored.
Bytes hex(std::string_view text) {
  Bytes out;
  // hi holds the first digit of a pair, or -1 between pairs. A last digit without a partner is
  // dropped, so the strings must hold whole pairs.
  int hi = -1;
  for (char c : text) {
    if (c == ' ') continue;
    // Setting bit 0x20 turns an upper-case letter into lower case, so 'F' and 'f' both give 15.
    // Other characters are not rejected.
    const int v = (c >= '0' && c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

// Written out here instead of calling put_varint, to keep the expected bytes independent. 300
// gives AC 02: the low seven bits 0x2C with the continuation bit, then 2.
Bytes varint(std::uint64_t v) {
  Bytes out;
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A frame around the given body.
Bytes frame(const Bytes& body) {
  // Takes the real size of the body, so the cases built with it test the content of a body and not
  // a wrong header.
  const auto n = static_cast<std::uint32_t>(body.size());
  return cat({Bytes{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)},
              body});
}

Bytes encode(const Message& m) {
  auto f = encode_frame(m);
  // The streamed text is evaluated only when the expectation fails, which is when error() may be
  // called.
  EXPECT_TRUE(f.has_value()) << f.error().display();
  return f ? *f : Bytes{};
}

// The decoded message of a complete, valid frame; fails the test otherwise.
DecodedFrame decode_ok(const Bytes& bytes) {
  // The result has two layers: an error, or an optional that is empty while bytes are still
  // missing. Each gets its own failure text, and the early returns keep the last line from
  // dereferencing an empty result.
  auto r = decode_frame(bytes);
  if (!r) {
    ADD_FAILURE() << r.error().display();
    return {};
  }
  if (!*r) {
    ADD_FAILURE() << "incomplete";
    return {};
  }
  return **r;
}

// --- worked frames --------------------------------------------------------

struct WorkedFrame {
  const char* name;
  Message message;
  const char* bytes;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes of the struct.
  friend void PrintTo(const WorkedFrame& c, std::ostream* os) { *os << c.name; }
};

class WorkedFrames : public ::testing::TestWithParam<WorkedFrame> {};

// Both directions are compared with the same literal bytes. A change of field order would pass a
// mere round trip but fails here.
TEST_P(WorkedFrames, EncodeAndDecodeByteForByte) {
  const WorkedFrame& c = GetParam();
  const Bytes expected = hex(c.bytes);
  EXPECT_EQ(encode(c.message), expected);
  const DecodedFrame d = decode_ok(expected);
  EXPECT_EQ(d.message, c.message);
  // consumed includes the four header bytes, so it equals the size of the whole frame.
  EXPECT_EQ(d.consumed, expected.size());
}

// MouseMove shows the number encoding: 1920 is 3840 after zigzag, which is 80 1E as a varint, and
// -5 is 9. In KeyShiftNumLock, 225 is E1 01, then come pressed and repeat, then six modifier bytes
// with the first and last set.
INSTANTIATE_TEST_SUITE_P(
    Codec, WorkedFrames,
    ::testing::Values(
        WorkedFrame{"Heartbeat", msg::Heartbeat{}, "00 00 00 01 03"},
        WorkedFrame{"LockTrue", msg::Lock{true}, "00 00 00 02 07 01"},
        WorkedFrame{"MouseMove", msg::MouseMove{1920, -5}, "00 00 00 04 08 80 1E 09"},
        WorkedFrame{"KeyShiftNumLock", msg::Key{225, true, false, Modifiers{.shift = true, .num_lock = true}},
                    "00 00 00 0B 0C E1 01 01 00 01 00 00 00 00 01"},
        WorkedFrame{"Hello", msg::Hello{1, "A", "windows", {}}, "00 00 00 0D 00 01 01 41 07 77 69 6E 64 6F 77 73 00"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- frame boundaries -----------------------------------------------------

struct Boundary {
  const char* name;
  const char* bytes;
  // The length announced by the header, which the error must report.
  std::optional<std::uint64_t> too_large;  // nullopt: incomplete
  friend void PrintTo(const Boundary& c, std::ostream* os) { *os << c.name; }
};

class FrameBoundaries : public ::testing::TestWithParam<Boundary> {};

TEST_P(FrameBoundaries, IncompleteOrTooLarge) {
  const Boundary& c = GetParam();
  const auto r = decode_frame(hex(c.bytes));
  if (c.too_large) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), FrameError::too_large(*c.too_large));
  } else {
    // Missing bytes are no error: the outer result holds a value and the inner optional is empty.
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_FALSE(r->has_value());
  }
}

// The limit is 8388608, or 00 80 00 00. A header with exactly that length waits for its body,
// while one more is refused from the four header bytes alone, before any body byte arrives.
INSTANTIATE_TEST_SUITE_P(Codec, FrameBoundaries,
                         ::testing::Values(Boundary{"Empty", "", std::nullopt},
                                           Boundary{"ThreeBytes", "00 00 00", std::nullopt},
                                           Boundary{"FiveAnnouncedThreeThere", "00 00 00 05 08 80 1E", std::nullopt},
                                           Boundary{"LimitHeaderAlone", "00 80 00 00", std::nullopt},
                                           Boundary{"OneAboveLimitHeaderAlone", "00 80 00 01", 8388609},
                                           Boundary{"LargestHeader", "FF FF FF FF", 4294967295}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- decode errors ----------------------------------------------------------

struct BadBody {
  const char* name;
  // The complete frame with its header, so a case such as EmptyBody can spell out the length
  // itself.
  Bytes frame;
  CodecError code;
  friend void PrintTo(const BadBody& c, std::ostream* os) { *os << c.name; }
};

class DecodeErrors : public ::testing::TestWithParam<BadBody> {};

TEST_P(DecodeErrors, FailWithCode) {
  const BadBody& c = GetParam();
  const auto r = decode_frame(c.frame);
  // Reports what came out if the frame was accepted by mistake; *r tells a decoded message from an
  // incomplete one.
  ASSERT_FALSE(r.has_value()) << "decoded as " << (*r ? message_kind_name((*r)->message) : "incomplete");
  EXPECT_EQ(r.error(), FrameError::codec(c.code)) << r.error().display();
}

// Nine bytes with the continuation bit set carry the low 63 bits of a 64-bit value. The tenth byte
// has room for one more bit: 01 gives the maximum, 02 overflows.
const Bytes NINE_FF = hex("FF FF FF FF FF FF FF FF FF");

// Each body is valid up to the fault under test, so the expected code comes from that check and
// not from an earlier one. In MonitorPrimaryByte02 the bytes are the kind, one monitor, the name
// "a", the bounds 0, 0, 1, 1, and then 02 where a bool must stand. KindTwenty uses the first index
// past the last kind, 19.
INSTANTIATE_TEST_SUITE_P(
    Codec, DecodeErrors,
    ::testing::Values(
        BadBody{"EmptyBody", hex("00 00 00 00"), CodecError::UnexpectedEnd},
        BadBody{"KindTwenty", frame(hex("14")), CodecError::DecodeFailed},
        BadBody{"KindTwoByte128", frame(hex("80 01")), CodecError::DecodeFailed},
        BadBody{"KindVarintTooLong", frame(hex("80 80 80 80 10")), CodecError::VarintOverflow},
        BadBody{"KindVarintCut", frame(hex("80 80")), CodecError::UnexpectedEnd},
        BadBody{"LeaveSeqFifthByte10", frame(hex("06 FF FF FF FF 10")), CodecError::VarintOverflow},
        BadBody{"LeaveSeqFifthByteContinues", frame(hex("06 FF FF FF FF 8F 00")), CodecError::VarintOverflow},
        BadBody{"KeyCodeThirdByte04", frame(hex("0C FF FF 04 01 00 00 00 00 00 00 00")), CodecError::VarintOverflow},
        BadBody{"MouseMoveXFifthByte10", frame(hex("08 80 80 80 80 10 00")), CodecError::VarintOverflow},
        BadBody{"U64TenthByte02", frame(cat({hex("0F"), NINE_FF, hex("02")})), CodecError::VarintOverflow},
        BadBody{"LockByte02", frame(hex("07 02")), CodecError::InvalidBool},
        BadBody{"KeyRepeatByte02", frame(hex("0C E1 01 01 02 00 00 00 00 00 00")), CodecError::InvalidBool},
        BadBody{"MouseButtonIndex5", frame(hex("0A 05 01")), CodecError::DecodeFailed},
        BadBody{"ClipContentIndex3", frame(hex("0D 01 03 00")), CodecError::DecodeFailed},
        BadBody{"FileOfferMarker02", frame(hex("0E 01 01 61 05 02 01 62")), CodecError::InvalidOption},
        BadBody{"TextC328", frame(hex("04 02 C3 28")), CodecError::InvalidUtf8},
        BadBody{"TextSurrogate", frame(hex("04 03 ED A0 80")), CodecError::InvalidUtf8},
        BadBody{"TextOverlongSlash", frame(hex("04 02 C0 AF")), CodecError::InvalidUtf8},
        BadBody{"TextCutInsideBody", frame(hex("04 05 61 62")), CodecError::UnexpectedEnd},
        BadBody{"FileChunkDataBeyondBody", frame(hex("11 01 00 0A 01 02 03")), CodecError::UnexpectedEnd},
        BadBody{"FileEnd31HashBytes", frame(cat({hex("12 01"), Bytes(31, 0xAB)})), CodecError::UnexpectedEnd},
        BadBody{"MouseMoveCut", frame(hex("08 80")), CodecError::UnexpectedEnd},
        BadBody{"MonitorPrimaryByte02", frame(hex("02 01 01 61 00 00 02 02 02")), CodecError::InvalidBool}),
    [](const auto& info) { return std::string(info.param.name); });

// --- overlong forms that still fit ------------------------------------------

struct Overlong {
  const char* name;
  Bytes frame;
  Message message;
  friend void PrintTo(const Overlong& c, std::ostream* os) { *os << c.name; }
};

class OverlongVarints : public ::testing::TestWithParam<Overlong> {};

// Goes one way only. The encoder writes the shortest form, so encoding these messages again would
// not always give the same bytes.
TEST_P(OverlongVarints, DecodeToTheirValue) {
  const Overlong& c = GetParam();
  const DecodedFrame d = decode_ok(c.frame);
  EXPECT_EQ(d.message, c.message);
  EXPECT_EQ(d.consumed, c.frame.size());
}

// 81 00 is 1 with an empty second group, and 80 80 00 is 0 in three bytes. The MaxU16, MaxU32 and
// MaxU64 cases fill the longest form of their type, with the largest last byte allowed: 03, 0F and
// 01.
INSTANTIATE_TEST_SUITE_P(Codec, OverlongVarints,
                         ::testing::Values(Overlong{"KindTwoByteOne", frame(hex("81 00 01 00")), msg::Welcome{1, ""}},
                                           Overlong{"LeaveSeqMaxU32", frame(hex("06 FF FF FF FF 0F")),
                                                    msg::Leave{4294967295u}},
                                           Overlong{"KeyCodeMaxU16", frame(hex("0C FF FF 03 01 00 00 00 00 00 00 00")),
                                                    msg::Key{65535, true, false, {}}},
                                           Overlong{"FileAcceptMaxU64", frame(cat({hex("0F"), NINE_FF, hex("01")})),
                                                    msg::FileAccept{std::numeric_limits<std::uint64_t>::max()}},
                                           Overlong{"ZeroInThreeBytes", frame(hex("06 80 80 00")), msg::Leave{0}},
                                           Overlong{"ButtonIndexTwoBytes", frame(hex("0A 84 00 01")),
                                                    msg::MouseButton{PointerButton::X2, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- round trip of every kind -----------------------------------------------

std::vector<Message> sample_messages() {
  // A display left of and above the primary one has negative coordinates, so the signed fields of
  // Rect are exercised as well.
  const Monitor left{"\\\\.\\DISPLAY2", {-1920, -120, 1920, 1080}, false};
  const Monitor main{"\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, true};
  Bytes png(600);
  // The cast wraps modulo 256. As 7 is odd, the 600 bytes run through every byte value, and the
  // length 600 needs a two-byte count.
  for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<std::uint8_t>(i * 7);
  std::array<std::uint8_t, 32> sha{};
  // Falls from F0 to D1, so no two bytes are equal and a shifted or reversed hash would show.
  for (std::size_t i = 0; i < sha.size(); ++i) sha[i] = static_cast<std::uint8_t>(0xF0 - i);
  // A mix of set and clear flags, so that exchanged fields can be noticed, which the all-true
  // value below cannot do.
  const Modifiers some{.shift = true, .alt = true, .caps_lock = true};
  const Modifiers all{true, true, true, true, true, true};

  std::vector<Message> v = {
      msg::Hello{1, "Büro-PC", "windows", {left, main}},
      msg::Welcome{1, "server ✓"},
      msg::ScreensChanged{{main}},
      msg::ScreensChanged{{}},
      msg::Heartbeat{},
      msg::Bye{"shutting down"},
      msg::Enter{-1, std::numeric_limits<std::int32_t>::max(), some, 4294967295u},
      msg::Enter{std::numeric_limits<std::int32_t>::min(), 0, all, 0},
      msg::Leave{300},
      msg::Lock{true},
      msg::Lock{false},
      msg::MouseMove{-2147483647 - 1, -5},
      msg::MouseDelta{-3, 64},
      msg::Wheel{-120, 240},
      msg::Key{225, true, true, some},
      msg::Key{65535, false, false, all},
      msg::ClipboardUpdate{(1ull << 63) + 5, ClipText{"héllo\nwörld 😀"}},
      msg::ClipboardUpdate{0, ClipHtml{"<b>bold</b>", "bold"}},
      msg::ClipboardUpdate{7, ClipImage{png}},
      msg::ClipboardUpdate{8, ClipImage{{}}},
      msg::FileOffer{42, "report.pdf", 10'000'000'000ull, "laptop"},
      msg::FileOffer{43, "ünïcode.txt", 0, std::nullopt},
      msg::FileAccept{std::numeric_limits<std::uint64_t>::max()},
      msg::FileReject{3, "no space left"},
      msg::FileChunk{1, 262144, png},
      msg::FileEnd{9, sha},
      msg::FileCancel{9, "cancelled by user"},
  };
  for (auto b :
       {PointerButton::Left, PointerButton::Right, PointerButton::Middle, PointerButton::X1, PointerButton::X2}) {
    // Middle is sent as released and the others as pressed, which covers both values of the flag.
    v.push_back(msg::MouseButton{b, b != PointerButton::Middle});
  }
  return v;
}

TEST(Codec, EveryKindRoundTrips) {
  // One flag per kind. The loop at the end fails for a kind without a sample, so a new message
  // kind needs an entry in sample_messages.
  std::vector<bool> seen(MESSAGE_KIND_COUNT, false);
  for (const Message& m : sample_messages()) {
    SCOPED_TRACE(message_kind_name(m));
    seen[m.index()] = true;
    const Bytes f = encode(m);
    // Four header bytes and at least the kind byte. It is an assertion because the lines below
    // read f[0] to f[4].
    ASSERT_GE(f.size(), 5u);
    const std::uint32_t len = (std::uint32_t{f[0]} << 24) | (f[1] << 16) | (f[2] << 8) | f[3];
    // The header counts the body alone, without its own four bytes.
    EXPECT_EQ(len, f.size() - 4);
    EXPECT_EQ(f[4], m.index());  // every kind index fits in one varint byte
    const DecodedFrame d = decode_ok(f);
    EXPECT_EQ(d.message, m);
    EXPECT_EQ(d.consumed, f.size());
  }
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_TRUE(seen[k]) << "no sample of kind " << k;
}

TEST(Codec, NegativeI32UsesZigzag) {
  // -1 -> 1, 1 -> 2, -2 -> 3: one byte each.
  EXPECT_EQ(encode(msg::MouseDelta{-1, 1}), hex("00 00 00 03 09 01 02"));
  // -2 becomes 3 and 2 becomes 4. Kind 0B is Wheel.
  EXPECT_EQ(encode(msg::Wheel{-2, 2}), hex("00 00 00 03 0B 03 04"));
}

TEST(Codec, OptionalTextMarkers) {
  // The absent text is the single byte 00 at the end; the body is six bytes long.
  EXPECT_EQ(encode(msg::FileOffer{1, "a", 5, std::nullopt}), hex("00 00 00 06 0E 01 01 61 05 00"));
  // With a value, marker 01 comes first, then the length 01 and "b".
  EXPECT_EQ(encode(msg::FileOffer{1, "a", 5, "b"}), hex("00 00 00 08 0E 01 01 61 05 01 01 62"));
}

TEST(Codec, InvalidUtf8IsReplacedOnEncoding) {
  // A peer refuses invalid UTF-8 and drops the connection, so the encoder never sends it.
  const Bytes f = encode(msg::Bye{"a\xC3(b\xFF\xF0\x9F"});
  const DecodedFrame d = decode_ok(f);
  // Three replacements: the "(" after C3 survives, and F0 9F counts as one malformed sequence of
  // two bytes.
  EXPECT_EQ(d.message, Message(msg::Bye{"a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD"}));
}

// --- hostile counts ----------------------------------------------------------

struct Hostile {
  const char* name;
  Bytes frame;
  friend void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }
};

class HostileCounts : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileCounts, FailWithoutReserving) {
  // Declared outside the probe's scope, so that result and measurement outlive it.
  std::expected<std::optional<DecodedFrame>, FrameError> r;
  std::size_t largest = 0;
  {
    // The probe covers the decode call alone. Allocations made by GoogleTest in the checks below
    // would otherwise count as well.
    testing::AllocationProbe probe;
    r = decode_frame(GetParam().frame);
    largest = probe.largest();
  }
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), FrameError::codec(CodecError::UnexpectedEnd));
  // Small requests are allowed, since a list may grow by a few monitors before the bytes run out.
  // Reserving for the announced count would go far beyond this bound.
  EXPECT_LT(largest, 4096u) << "a count read off the wire reserved memory";
}

// The first two lists fail inside an element: 2^60 monitors are announced but the body ends within
// the first, and in MonitorListMaxU64 the second monitor finds no byte left. The 4 GiB counts fail
// at once, because they exceed the bytes remaining in the body.
INSTANTIATE_TEST_SUITE_P(
    Codec, HostileCounts,
    ::testing::Values(Hostile{"MonitorList2Pow60",
                              frame(cat({hex("00 01 01 41 00"), varint(1ull << 60), hex("00 00 00")}))},
                      Hostile{"MonitorListMaxU64", frame(cat({hex("02"), varint(~0ull), hex("01 61 00 00 02 02 01")}))},
                      Hostile{"FileChunk4GiB", frame(cat({hex("11 01 00"), varint(1ull << 32), Bytes(16, 0x55)}))},
                      Hostile{"ClipImage4GiB", frame(cat({hex("0D 01 02"), varint(1ull << 32), Bytes(16, 0x55)}))},
                      Hostile{"Text4GiB", frame(cat({hex("04"), varint(1ull << 32), hex("61 62")}))}),
    [](const auto& info) { return std::string(info.param.name); });

// --- stream behaviour -------------------------------------------------------

TEST(Codec, ExtraBytesInsideBodyAreIgnored) {
  // The announced length is 3 but Heartbeat uses only its kind byte.
  const DecodedFrame d = decode_ok(hex("00 00 00 03 03 AA BB"));
  EXPECT_EQ(d.message, Message(msg::Heartbeat{}));
  // The whole frame is consumed, AA and BB included, so the next frame starts at the right place.
  EXPECT_EQ(d.consumed, 7u);
}

TEST(Codec, TwoFramesBackToBack) {
  const Bytes both = cat({encode(msg::Heartbeat{}), encode(msg::MouseMove{1920, -5}), hex("00 00")});
  const DecodedFrame first = decode_ok(both);
  EXPECT_EQ(first.message, Message(msg::Heartbeat{}));
  ASSERT_EQ(first.consumed, 5u);
  // Drops the first frame as a reader of a stream would, by its consumed count.
  const Bytes rest(both.begin() + 5, both.end());
  const DecodedFrame second = decode_ok(rest);
  EXPECT_EQ(second.message, Message(msg::MouseMove{1920, -5}));
  ASSERT_EQ(second.consumed, 8u);
  // The two bytes left over are the start of a header.
  const auto third = decode_frame(std::span(rest).subspan(8));
  // Two bytes are too few for a header, which means waiting for more and not a failure.
  ASSERT_TRUE(third.has_value());
  EXPECT_FALSE(third->has_value());
}

TEST(Codec, BodyOfExactlyTheLimit) {
  // Body: kind, id, offset (one byte each), a 4-byte count, then the data.
  constexpr std::size_t data_len = MAX_FRAME_LEN - 7;
  // The count 8388601 lies between 2^21 and 2^28 and so takes four varint bytes. With the three
  // single bytes that makes 7, and the body is exactly 8388608 bytes.
  msg::FileChunk chunk{0, 0, Bytes(data_len, 0x5A)};
  const auto f = encode_frame(chunk);
  ASSERT_TRUE(f.has_value()) << f.error().display();
  ASSERT_EQ(f->size(), 4 + MAX_FRAME_LEN);
  EXPECT_EQ(Bytes(f->begin(), f->begin() + 4), hex("00 80 00 00"));
  const DecodedFrame d = decode_ok(*f);
  EXPECT_EQ(d.message, Message(chunk));

  // One more byte leaves the count at four varint bytes, so the body grows by exactly one and
  // passes the limit.
  chunk.data.push_back(0x5A);
  const auto over = encode_frame(chunk);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), FrameError::too_large(MAX_FRAME_LEN + 1));
  EXPECT_EQ(over.error().display(), "frame of 8388609 bytes exceeds limit");
}

// --- texts ------------------------------------------------------------------

struct Text {
  CodecError code;
  const char* text;
  friend void PrintTo(const Text& c, std::ostream* os) { *os << "code " << int(c.code); }
};

class CodecErrorTexts : public ::testing::TestWithParam<Text> {};

// Compares with literals, so a changed wording fails here. The second check covers the prefix that
// display() adds.
TEST_P(CodecErrorTexts, FixedTextAndDisplay) {
  EXPECT_EQ(codec_error_text(GetParam().code), GetParam().text);
  EXPECT_EQ(FrameError::codec(GetParam().code).display(), std::string("codec: ") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Codec, CodecErrorTexts,
                         ::testing::Values(Text{CodecError::UnexpectedEnd, "Hit the end of buffer, expected more data"},
                                           Text{CodecError::InvalidBool, "Found a bool that wasn't 0 or 1"},
                                           Text{CodecError::InvalidUtf8, "Tried to parse invalid utf-8"},
                                           Text{CodecError::InvalidOption,
                                                "Found an Option discriminant that wasn't 0 or 1"}),
                         [](const auto& info) { return "Code" + std::to_string(int(info.param.code)); });

}  // namespace
}  // namespace corvane
