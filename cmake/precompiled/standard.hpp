// Standard headers that most of our files include, compiled once per target
// (cmake/CorvaneOptions.cmake, corvane_precompile). Only headers from outside the
// project belong here: a header of ours would rebuild every file of the target whenever
// it changes.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>
