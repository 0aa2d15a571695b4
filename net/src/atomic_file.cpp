/*
 * Writes a file by filling a temporary sibling and renaming it over the target, so that a failure
 * before the rename leaves the old contents in place. Each step's failure removes the temporary
 * file and comes back as an error code; an empty code means success.
 */
#include "atomic_file.hpp"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

#ifdef _WIN32

// On Windows the folder's access rights are restricted by the service, and the
// Windows build gives key.der an owner-only ACL when it is created.
std::error_code write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                      FileAccess) {
  auto tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      return std::make_error_code(std::errc::io_error);
    }
  }
  // The block above has closed the stream, because Windows refuses to rename a file it still holds
  // open.
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
  }
  return ec;
}

#else

std::error_code write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                      FileAccess access) {
  std::string name(".");
  name.append(path.filename().string());
  name.append(".XXXXXX");
  std::string tmp = (path.parent_path() / name).string();
  // Fills in the X's within tmp itself, so later calls use the real name.
  int fd = ::mkstemp(tmp.data());  // created 0600
  if (fd < 0) return {errno, std::system_category()};
  // Takes the error by value, since close and unlink may overwrite errno. Only for use while fd is
  // open.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::error_code(err, std::system_category());
  };
  if (access == FileAccess::Normal) {
    // Readable by everyone, writable by the owner.
    if (::fchmod(fd, 0644) != 0) return fail(errno);
  }
  std::size_t done = 0;
  // A write may be partial: if 600 of 1000 bytes go, the next starts at 600 and asks for 400.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so a crash cannot leave the final name on unwritten data.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return {err, std::system_category()};
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return {err, std::system_category()};
  }
  return {};
}

#endif

}  // namespace corvane
