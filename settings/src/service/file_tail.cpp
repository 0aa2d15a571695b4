#include "service/file_tail.hpp"

#include <algorithm>
#include <fstream>

#include "corvane/core/file_io.hpp"

namespace corvane::settings {
namespace {

constexpr std::size_t BLOCK = 64 * 1024;

}  // namespace

std::expected<std::string, std::error_code> read_file_tail(const std::filesystem::path& path, std::size_t lines,
                                                           std::size_t max_bytes) {
  std::error_code ec;
  // A FIFO or device is never opened: it could block the window.
  if (!std::filesystem::is_regular_file(path, ec)) {
    return std::unexpected(ec ? ec : make_error_code(FileReadErrc::NotRegular));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::make_error_code(std::errc::io_error));
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return std::unexpected(std::make_error_code(std::errc::io_error));
  const auto size = static_cast<std::size_t>(end);

  // Blocks from the end, until one line feed more than `lines` is in (the first may
  // end a line that began earlier), the start is reached or the bound is.
  std::size_t start = size, feeds = 0;
  std::string tail;
  while (start > 0 && size - start < max_bytes && feeds <= lines) {
    const std::size_t n = std::min({BLOCK, start, max_bytes - (size - start)});
    start -= n;
    std::string block(n, '\0');
    in.seekg(static_cast<std::streamoff>(start));
    if (!in.read(block.data(), static_cast<std::streamsize>(n))) {
      return std::unexpected(std::make_error_code(std::errc::io_error));
    }
    feeds += static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n'));
    tail.insert(0, block);
  }
  // Begin at a line's start.
  if (start > 0) {
    const std::size_t first = tail.find('\n');
    tail.erase(0, first == std::string::npos ? tail.size() : first + 1);
  }
  return tail;
}

}  // namespace corvane::settings
