#include "services/files/transfer_files.hpp"

#include <utility>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/transfer.hpp"
#include "corvane/proto/utf8.hpp"
#include "services/files/transfer_files_system.hpp"

namespace corvane {
namespace {

// How many names that looked free are tried when each turns out taken at the
// moment of the move (created meanwhile, or a link to nothing).
constexpr std::uint64_t NAME_RACE_TRIES = 100;

}  // namespace

std::string partial_file_name(std::string_view final_name, std::uint64_t id) {
  const std::string tail = fmt::format(".{:x}.part", id);
  // A long offered name is shortened here, so the file still fits the system's limit.
  return "." + std::string(utf8::cut_to_bytes(final_name, MAX_FILE_NAME_BYTES - 1 - tail.size())) + tail;
}

bool is_partial_file_name(std::string_view file_name) {
  constexpr std::string_view suffix = ".part";
  if (file_name.size() < 1 + 1 + 1 + 1 + suffix.size() || file_name.front() != '.' || !file_name.ends_with(suffix))
    return false;
  const std::string_view inner = file_name.substr(1, file_name.size() - 1 - suffix.size());
  const auto dot = inner.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view name = inner.substr(0, dot);
  const std::string_view hex = inner.substr(dot + 1);
  if (hex.empty() || hex.size() > 16 || (hex.size() > 1 && hex.front() == '0')) return false;
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return name.find_first_of("/\\") == std::string_view::npos && utf8::is_valid(name);
}

std::vector<std::string> remove_stale_partial_files(const std::filesystem::path& folder) {
  std::vector<std::string> removed;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    const std::string name = transfer_system::file_name_text(path);
    if (!is_partial_file_name(name)) continue;
    if (transfer_system::remove_if_unused(path)) removed.push_back(name);
  }
  return removed;
}

std::expected<std::filesystem::path, std::error_code> move_to_free_name(const std::filesystem::path& from,
                                                                        const std::filesystem::path& folder,
                                                                        std::string_view name) {
  std::error_code last;
  // The names free_destination_path tries, in its order, skipping those it counts taken.
  for (std::uint64_t n = 0, tries = 0; tries < NAME_RACE_TRIES; ++n) {
    const std::filesystem::path to = numbered_destination(folder, name, n);
    if (destination_taken(to)) continue;
    ++tries;
    last = transfer_system::move_no_replace(from, to);
    if (!last) return to;
    if (!transfer_system::is_taken_error(last)) break;
  }
  return std::unexpected(last);
}

}  // namespace corvane
