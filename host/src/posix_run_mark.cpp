// The run mark on Linux: corvane.pid in the per-user data folder, locked with an
// open-file-description lock for as long as the role runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "corvane/host/data_names.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/host/paths.hpp"
#include "corvane/host/run_mark.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

struct flock whole_file(short type) {
  // The braces zero the other fields too; the open-file-description commands require l_pid to be
  // 0.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however long the file grows
  return lock;
}

// The process id written at the start of the file: decimal digits up to a line feed.
std::optional<std::uint32_t> read_process_id(int fd) {
  char buf[24];
  const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  if (n <= 0) return std::nullopt;
  std::uint32_t id = 0;
  const auto [end, ec] = std::from_chars(buf, buf + n, id);
  // The test against buf + n must come before *end is read. It also refuses digits without a line
  // feed: "123\n" gives 123, "123" gives nothing, as does a number too large for 32 bits.
  if (ec != std::errc() || end == buf || end == buf + n || *end != '\n' || id == 0) return std::nullopt;
  return id;
}

bool is_regular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<fs::path> run_mark_file() {
  if (forced_data_dir()) return std::nullopt;
  auto data = user_data_dir();
  if (!data) return std::nullopt;
  return *data / data_names::RUN_MARK_FILE;
}

Result<RunMark> RunMark::claim(const fs::path& file) {
  if (file.has_parent_path()) {
    if (auto ec = create_folders(file.parent_path(), FolderAccess::Shared)) return std::unexpected(os_error(ec));
  }
  // O_TRUNC is left out because the file may belong to a running holder, whose id must survive a
  // failed claim. O_CLOEXEC keeps a program started later from inheriting the descriptor and with
  // it the lock.
  OwnedFile f(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0644));
  if (!f.is_open()) return std::unexpected(os_error(last_os_error()));
  if (!is_regular(f.get())) return std::unexpected(Error(display_path(file) + " is not a regular file"));
  struct flock lock = whole_file(F_WRLCK);
  // This does not wait: EAGAIN or EACCES means that another open of the file holds the lock, even
  // one in this same process.
  if (::fcntl(f.get(), F_OFD_SETLK, &lock) != 0) {
    if (errno != EAGAIN && errno != EACCES) return std::unexpected(os_error(last_os_error()));
    if (const auto holder = read_process_id(f.get()))
      return std::unexpected(Error(fmt::format("another corvane runs with this data folder (process {})", *holder)));
    return std::unexpected(Error("another corvane runs with this data folder"));
  }
  const std::string text = fmt::format("{}\n", ::getpid());
  // The file is changed only once the lock is held. Emptying it first keeps a shorter id from
  // leaving the tail of a longer old one behind.
  if (::ftruncate(f.get(), 0) != 0) return std::unexpected(os_error(last_os_error()));
  const ssize_t put = ::pwrite(f.get(), text.data(), text.size(), 0);
  if (put < 0) return std::unexpected(os_error(last_os_error()));
  if (static_cast<std::size_t>(put) != text.size()) return std::unexpected(Error("the process id was not written whole"));
  // The lock lasts as long as the descriptor stays open, so the mark takes the file over.
  return RunMark(std::move(f));
}

std::optional<MarkHolder> mark_holder(const fs::path& file) {
  OwnedFile f(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!f.is_open() || !is_regular(f.get())) return std::nullopt;
  // A read lock conflicts with the write lock of a claim. F_OFD_GETLK only asks and takes nothing:
  // it sets l_type to F_UNLCK when the lock could be had, which means that nobody holds the mark.
  struct flock probe = whole_file(F_RDLCK);
  if (::fcntl(f.get(), F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return std::nullopt;
  // A held file without a readable id still counts as held; only the id is then empty.
  return MarkHolder{read_process_id(f.get())};
}

}  // namespace corvane
