// Names the calling thread as debuggers, `top -H` and crash reports show it.
#pragma once

#include <string_view>

namespace corvane {

// `name` is ASCII. Linux keeps its first 15 bytes.
void name_this_thread(std::string_view name);

}  // namespace corvane
