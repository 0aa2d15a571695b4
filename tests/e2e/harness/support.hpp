// The shared test-support pieces the harness and the end-to-end cases speak in:
// temporary folders, Xvfb displays, XTest drivers and X event recorders.
#pragma once

#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/x11.hpp"
#include "corvane/testing/xvfb.hpp"

namespace corvane::e2e {

using testing::Point;
using testing::TempDir;
using testing::x_keycode;
using testing::XConnection;
using testing::XDriver;
using testing::XEventRecord;
using testing::XEventRecorder;
using testing::Xvfb;
namespace evdev = testing::evdev;
namespace xbutton = testing::xbutton;

}  // namespace corvane::e2e
