// Whether `corvane` runs for a data folder. While a role runs, it holds a lock on the
// file corvane.pid in its data folder and has written its process id there; the
// settings program asks for the lock, not for the file, so a file left behind by a
// program that crashed says nothing. Where corvane runs as the Windows service, the
// service's state says it instead and no mark is kept.
//
// posix_run_mark.cpp: an open-file-description lock (F_OFD_SETLK) that the system
// drops when the process ends, however it ends; asked with F_OFD_GETLK, which takes
// nothing, so asking never stands in the way of a program that starts meanwhile.
// win32_run_mark.cpp: no mark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "corvane/core/error.hpp"
#include "corvane/core/file_io.hpp"

namespace corvane {

// The file of the mark for this process's data folder: corvane.pid in the per-user
// data folder on Linux; nothing with a forced data folder, without a home folder, or
// on Windows. The settings program reads the same file (its own paths).
std::optional<std::filesystem::path> run_mark_file();

// The mark of a running role, held as long as the value lives.
class RunMark {
 public:
  // Creates the file (and its missing folders) when needed, takes its lock and writes
  // this process's id into it. Fails with "another corvane runs with this data folder
  // (process N)" while another process holds it (leaving the file as it is), and with
  // the system's error when the file cannot be made or locked.
  static Result<RunMark> claim(const std::filesystem::path& file);

 private:
  explicit RunMark(OwnedFile file) : file_(std::move(file)) {}
  OwnedFile file_;
};

// The process that holds the mark at `file`: nothing when no process holds it (also
// when the file is missing or cannot be read); its id when the file names it.
struct MarkHolder {
  std::optional<std::uint32_t> process_id;
};
std::optional<MarkHolder> mark_holder(const std::filesystem::path& file);

}  // namespace corvane
