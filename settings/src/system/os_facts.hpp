// Readers of the texts the operating system describes itself with: the Windows version
// values (through `reg query`), /etc/os-release and /proc/meminfo. Pure functions on
// the texts, so both builds test them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::settings {

// The registry key whose values describe the Windows version.
inline constexpr std::string_view WINDOWS_VERSION_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The value named `name` in the output of `reg query KEY /v name`: in the first line
// that contains the name, the text after the first "REG_SZ" up to the next "REG_SZ" or
// the line's end, trimmed. Nothing when no line contains the name or it has no
// "REG_SZ".
std::optional<std::string> reg_query_value(std::string_view output, std::string_view name);

// The Windows version text from the values ProductName, CurrentBuild and
// DisplayVersion, read through `read`: "{product}{ display} (build {build})", with
// "Windows 10" in the product read as "Windows 11" from build 22000 on; the product
// alone without a build; "Windows" without a product.
std::string windows_version_text(const std::function<std::optional<std::string>(std::string_view)>& read);

// PRETTY_NAME of an os-release file (shell-style quoting and backslash escapes
// undone; the last assignment counts), or nothing.
std::optional<std::string> os_release_pretty_name(std::string_view text);

// The Linux version text: "{pretty name} (kernel {release})"; "Linux" stands for a
// missing pretty name, and without a kernel release the name stands alone.
std::string linux_version_text(const std::optional<std::string>& pretty_name,
                               const std::optional<std::string>& kernel_release);

// MemTotal of /proc/meminfo in bytes, or nothing.
std::optional<std::uint64_t> meminfo_total_bytes(std::string_view text);

}  // namespace corvane::settings
