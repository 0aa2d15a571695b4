// Texts of the codec's errors.
#include <string>

#include "corvane/proto/codec.hpp"

namespace corvane {

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// at one added without a text. The views returned refer to string literals, so they stay valid for
// the whole run.
std::string_view codec_error_text(CodecError e) {
  switch (e) {
    case CodecError::Unimplemented:
      return "Feature will never be implemented";
    case CodecError::NotYetImplemented:
      return "Feature not yet implemented";
    case CodecError::OutputBufferFull:
      return "Output buffer is full";
    case CodecError::SequenceLengthUnknown:
      return "Sequence length of no known size";
    case CodecError::UnexpectedEnd:
      return "Hit the end of buffer, expected more data";
    case CodecError::VarintOverflow:
      return "Variable-length integer did not terminate within its longest form";
    case CodecError::InvalidBool:
      return "Found a bool that wasn't 0 or 1";
    case CodecError::InvalidChar:
      return "Found an invalid character";
    case CodecError::InvalidUtf8:
      return "Tried to parse invalid utf-8";
    case CodecError::InvalidOption:
      return "Found an Option discriminant that wasn't 0 or 1";
    case CodecError::EnumTooLarge:
      return "Enumeration index does not fit in 32 bits";
    case CodecError::BadEncoding:
      return "Data is badly encoded";
    case CodecError::BadChecksum:
      return "Checksum mismatch";
    case CodecError::EncodeFailed:
      return "Encoding failed";
    case CodecError::DecodeFailed:
      return "Decoding failed: enumeration index out of range";
    case CodecError::FormatFailed:
      return "Formatting failed";
  }
  // Reached when e holds a value outside the cases above, which a cast from an integer can
  // produce.
  return "Unknown codec error";
}

// kind decides which field counts: length for TooLarge, code for the rest. A length of 8388609
// gives "frame of 8388609 bytes exceeds limit"; UnexpectedEnd gives "codec: Hit the end of buffer,
// expected more data".
std::string FrameError::display() const {
  if (kind == Kind::TooLarge) return "frame of " + std::to_string(length) + " bytes exceeds limit";
  return "codec: " + std::string(codec_error_text(code));
}

}  // namespace corvane
