// What the test binaries' files share besides the runtime headers: GoogleTest and
// GoogleMock, compiled once per test binary.
#pragma once

#include "runtime.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
