/*
 * Keeps a small text file for each partial file and later uses those files to clear leftovers.
 * note writes one and returns a PartialRecord that owns it, so forget or the destructor deletes it
 * again. remove_unfinished_partial_files walks the same folder, turns each text back into a path
 * and an identity, and lets transfer_system::remove_unused_partial decide. The text that note
 * builds and the text that parse_record reads must change together.
 */
#include "services/files/partial_records.hpp"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/core/sha256.hpp"
#include "services/files/transfer_files_system.hpp"

namespace corvane {
namespace {

// A record: "{volume} {file number} {creation}\n{path}" (FileIdentity), the path as
// transfer_system::path_text.
// Records are a few hundred bytes; anything larger is no record of ours.
constexpr std::size_t RECORD_LIMIT = 64 * 1024;

// One record per partial file path: named by the SHA-256 of the path's text.
std::string record_name(const std::filesystem::path& partial) {
  return sha256_hex(transfer_system::path_text(partial));
}

// Cleanup deletes a record it cannot parse, so this test keeps files with other names in the
// folder from being deleted. Uppercase hex is refused.
bool is_record_name(std::string_view name) {
  if (name.size() != 64) return false;
  for (char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

struct Record {
  FileIdentity identity;
  std::filesystem::path partial;
};

// The whole text must be one decimal number: "12x", "-1", an empty text and a value past 64 bits
// all give nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

std::optional<Record> parse_record(std::string_view text) {
  const auto lf = text.find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  std::string_view head = text.substr(0, lf);
  std::uint64_t fields[3] = {};
  // For "8 42 0" the head shrinks to "42 0", then "0", then nothing. With "8 42" the third pass
  // gets an empty text and fails; a fourth number stays in the head and is refused below.
  for (std::uint64_t& field : fields) {
    const auto space = head.find(' ');
    const auto n = number(head.substr(0, space));
    if (!n) return std::nullopt;
    field = *n;
    head = space == std::string_view::npos ? std::string_view() : head.substr(space + 1);
  }
  // Only the first line feed separates, so a path that contains line feeds itself comes back
  // whole.
  const std::string_view path = text.substr(lf + 1);
  if (!head.empty() || path.empty()) return std::nullopt;
  return Record{{fields[0], fields[1], fields[2]}, path_from_utf8(path)};
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

std::expected<PartialRecord, std::error_code> PartialRecord::note(const std::filesystem::path& records,
                                                                  const std::filesystem::path& partial,
                                                                  const FileIdentity& identity) {
  if (auto ec = create_folders(records, FolderAccess::OwnerOnly)) return std::unexpected(ec);
  const std::filesystem::path path = records / record_name(partial);
  const std::string text = std::to_string(identity.volume) + " " + std::to_string(identity.file) + " " +
                           std::to_string(identity.created) + "\n" + transfer_system::path_text(partial);
  // A failed write may leave part of a record behind, so the file is removed before the error is
  // returned.
  if (auto ec = write_whole_file(path, text)) {
    remove_quietly(path);
    return std::unexpected(ec);
  }
  PartialRecord record;
  record.path_ = path;
  return record;
}

void PartialRecord::forget() {
  // Empty after a default construction, a move or an earlier forget, so the destructor may follow
  // any of them.
  if (path_.empty()) return;
  remove_quietly(path_);
  path_.clear();
}

std::vector<std::filesystem::path> remove_unfinished_partial_files(const std::filesystem::path& records) {
  std::vector<std::filesystem::path> removed;
  std::error_code ec;
  // With the error code form a missing folder does not throw: the loop is skipped and the result
  // is empty.
  std::filesystem::directory_iterator it(records, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (!is_record_name(transfer_system::path_text(path.filename()))) continue;
    auto text = read_regular_file(path, RECORD_LIMIT);
    if (!text) continue;
    const auto record = parse_record(*text);
    if (!record) {
      remove_quietly(path);  // cut short when it was written
      continue;
    }
    // The partial file goes before its record. If the program dies in between, the next run finds
    // the file Missing and drops the record.
    switch (transfer_system::remove_unused_partial(record->partial, record->identity)) {
      case transfer_system::Leftover::Removed:
        removed.push_back(record->partial);
        remove_quietly(path);
        break;
      case transfer_system::Leftover::Missing:
      case transfer_system::Leftover::Other:
        remove_quietly(path);
        break;
      case transfer_system::Leftover::InUse:
      case transfer_system::Leftover::Unknown:
        break;  // looked at again at the next start
    }
  }
  return removed;
}

}  // namespace corvane
