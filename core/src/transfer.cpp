/*
 * Handles the receiving side of a file transfer: it makes an offered name fit for use, checks the
 * incoming bytes and finds a path to store them. sanitize_file_name reduces the name to one
 * component or refuses it. FileReceiver accepts chunks strictly in order through write, then
 * finish compares size and checksum. free_destination_path tries numbered names until one is not
 * taken.
 */
#include "corvane/core/transfer.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "corvane/core/windows_names.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane {
namespace {

bool is_control(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

// The embeddings, overrides and isolates of bidirectional text (U+202A-U+202E,
// U+2066-U+2069): they reorder what follows them, so that "invoice\u202Efdp.exe"
// shows as "invoiceexe.pdf".
bool is_bidi_control(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// Characters Windows does not allow in file names. The two slashes need no entry, because only the
// part after the last one is looked at.
bool is_forbidden(char32_t c) {
  return c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|';
}

// The bytes are a view into the offered name, so a character is copied out exactly as it came.
struct Char {
  char32_t code_point;
  std::string_view bytes;
};

std::filesystem::path from_utf8(std::string_view text) {
  // A path built from char8_t is read as UTF-8 on every platform, whereas plain char would go
  // through the code page on Windows.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace

std::string TransferError::message() const {
  switch (kind) {
    case Kind::UnsafeName:
      return "unsafe file name";
    case Kind::OutOfOrder:
      return "chunk out of order: expected offset " + std::to_string(expected) + ", got " + std::to_string(got);
    case Kind::Overflow:
      return "received more bytes than offered";
    case Kind::SizeMismatch:
      return "size mismatch: expected " + std::to_string(expected) + ", got " + std::to_string(got);
    case Kind::Checksum:
      return "checksum mismatch";
  }
  return "unknown transfer error";
}

std::expected<std::string, TransferError> sanitize_file_name(std::string_view offered) {
  // Both separators count on every platform, so "a/b\c.txt" gives "c.txt".
  const auto slash = offered.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? offered : offered.substr(slash + 1);

  std::vector<Char> kept;
  for (std::size_t pos = 0; pos < last.size();) {
    const auto d = utf8::decode(last, pos);
    // Malformed UTF-8 refuses the whole name, unlike unwanted characters, which are just left out.
    if (d.code_point == utf8::INVALID) return std::unexpected(TransferError::unsafe_name());
    if (!is_control(d.code_point) && !is_bidi_control(d.code_point) && !is_forbidden(d.code_point))
      kept.push_back({d.code_point, last.substr(pos, d.length)});
    pos += d.length;
  }

  std::size_t begin = 0, end = kept.size();
  while (begin < end && utf8::is_white_space(kept[begin].code_point)) ++begin;
  while (end > begin && utf8::is_white_space(kept[end - 1].code_point)) --end;
  while (end > begin && kept[end - 1].code_point == '.') --end;
  // Names made only of dots, such as "..", have shrunk to nothing by now and are refused, as is an
  // offer ending in a slash.
  if (begin == end) return std::unexpected(TransferError::unsafe_name());

  std::string out;
  for (std::size_t i = begin; i < end; ++i) out += kept[i].bytes;
  // A name Windows takes for a device would never land there: every receiver gives
  // the same safe name.
  return device_safe_name(std::move(out));
}

std::expected<void, TransferError> FileReceiver::write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (offset != received_) return std::unexpected(TransferError::out_of_order(received_, offset));
  // received_ never passes size_, so the subtraction cannot wrap, while adding the chunk to
  // received_ could. A refused chunk leaves both hash and count as they were.
  if (data.size() > size_ - received_) return std::unexpected(TransferError::overflow());
  hash_.update(data);
  received_ += data.size();
  return {};
}

// Changes nothing, since digest works on a copy. The size is compared first, so a short file is
// reported as such and not as a bad checksum.
std::expected<void, TransferError> FileReceiver::finish(const Sha256Digest& expected) const {
  if (received_ != size_) return std::unexpected(TransferError::size_mismatch(size_, received_));
  if (hash_.digest() != expected) return std::unexpected(TransferError::checksum());
  return {};
}

bool destination_taken(const std::filesystem::path& p) {
  std::error_code ec;
  const auto st = std::filesystem::status(p, ec);
  // A lookup that fails counts as not taken, which lets the loop in free_destination_path end when
  // the folder cannot be examined.
  return !ec && st.type() != std::filesystem::file_type::not_found;
}

std::filesystem::path numbered_destination(const std::filesystem::path& folder, std::string_view name,
                                           std::uint64_t n) {
  // The number goes before the extension: "photo.jpg" with n = 2 gives "photo (2).jpg". A leading
  // dot starts no extension, so ".profile" with n = 1 gives ".profile (1)".
  const std::string number = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
  if (name.size() + number.size() <= MAX_FILE_NAME_BYTES && n == 0) return folder / from_utf8(name);
  const auto dot = name.rfind('.');
  // An extension that leaves no room for a stem counts as part of the name.
  const bool split =
      dot != std::string_view::npos && dot != 0 && name.size() - dot + number.size() < MAX_FILE_NAME_BYTES;
  const std::string_view stem = split ? name.substr(0, dot) : name;
  const std::string_view ext = split ? name.substr(dot) : std::string_view{};
  // Only the stem is shortened, so the number that makes the name unique survives. With an
  // extension split off, the test above keeps this subtraction from wrapping.
  std::string file(utf8::cut_to_bytes(stem, MAX_FILE_NAME_BYTES - number.size() - ext.size()));
  file += number;
  file += ext;
  return folder / from_utf8(file);
}

std::filesystem::path free_destination_path(const std::filesystem::path& folder, std::string_view name) {
  for (std::uint64_t n = 0;; ++n) {
    std::filesystem::path candidate = numbered_destination(folder, name, n);
    if (!destination_taken(candidate)) return candidate;
  }
}

}  // namespace corvane
