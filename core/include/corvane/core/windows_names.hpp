// Names that Windows reserves for devices. A file named "CON", "nul.tar.gz" or
// "LPT1 .log" cannot be created on Windows under that name (the system opens the
// device instead), whatever the extension or the case, so every name this program
// writes on anyone's behalf is checked here first.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// True when Windows takes `name` (UTF-8) for a device: the part before its first dot,
// without the blanks and dots that end it, is CON, PRN, AUX, NUL, CONIN$, CONOUT$, or
// COM or LPT followed by one digit (0-9, or a superscript 1, 2 or 3), in any case.
bool is_windows_device_name(std::string_view name);

// `name`, or "_" followed by it when it is a device name: a name every system can
// create.
std::string device_safe_name(std::string name);

}  // namespace corvane
