// GoogleTest and GoogleMock with the standard headers, for every test binary.
#pragma once

#include "standard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
