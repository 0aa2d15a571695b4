// Windows keeps no run mark: corvane runs there as the Corvane service, whose state the
// service manager tells.
#include "corvane/host/run_mark.hpp"

namespace corvane {

std::optional<std::filesystem::path> run_mark_file() { return std::nullopt; }

Result<RunMark> RunMark::claim(const std::filesystem::path&) {
  return std::unexpected(Error("this system keeps no run mark"));
}

std::optional<MarkHolder> mark_holder(const std::filesystem::path&) { return std::nullopt; }

}  // namespace corvane
