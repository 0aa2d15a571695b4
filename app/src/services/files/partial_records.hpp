// The partial files this program is writing, each noted in a record of its own in
// the data folder (data_names::PARTIAL_FILES_FOLDER) from its creation until its
// transfer ends. A receiver that is killed leaves its partial files and their
// records; the next start removes exactly those files, if they are still the files
// created (same volume and file number) and no running transfer holds them, and
// nothing else: a user's file that only looks like a partial file, a received file
// whose name happens to end in ".part", or a verified file whose final move failed
// (its record goes before the move) all stay. Records live with the data folder, not
// with the download folder, so that two instances that share a download folder
// never take each other's files, and the Windows service (whose data and download
// folders differ) finds its own.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "services/files/transfer_files.hpp"

namespace corvane {

// The record of one partial file, removed with its owner.
class PartialRecord {
 public:
  PartialRecord() = default;
  PartialRecord(PartialRecord&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  PartialRecord& operator=(PartialRecord&& o) noexcept {
    if (this != &o) {
      forget();
      path_ = std::exchange(o.path_, {});
    }
    return *this;
  }
  PartialRecord(const PartialRecord&) = delete;
  PartialRecord& operator=(const PartialRecord&) = delete;
  ~PartialRecord() { forget(); }

  // Notes in `records` (created when missing) that the partial file `partial`,
  // which is `identity`, is being written; the system's error when that fails.
  static std::expected<PartialRecord, std::error_code> note(const std::filesystem::path& records,
                                                            const std::filesystem::path& partial,
                                                            const FileIdentity& identity);

  // Removes the record: the file is no longer an unfinished partial file.
  void forget();

 private:
  std::filesystem::path path_;
};

// Removes the partial files that `records` notes and that no running transfer
// holds, and the records of files that are gone or no longer the ones created.
// Returns the paths of the files removed.
std::vector<std::filesystem::path> remove_unfinished_partial_files(const std::filesystem::path& records);

}  // namespace corvane
