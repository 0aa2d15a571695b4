// The test binaries of the runtime's libraries: the runtime's headers and GoogleTest.
#pragma once

#include "runtime.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
