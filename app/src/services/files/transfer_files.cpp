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
