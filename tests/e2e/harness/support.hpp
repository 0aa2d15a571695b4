// The shared test-support pieces the harness and the end-to-end cases speak in:
// child processes, files, temporary folders, Xvfb displays, XTest drivers and X
// event recorders.
#pragma once

#include "corvane/testing/files.hpp"
#include "corvane/testing/process.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/x11.hpp"
#include "corvane/testing/xvfb.hpp"

namespace corvane::e2e {

using testing::ExitStatus;
using testing::Point;
using testing::Process;
using testing::ProcessOptions;
using testing::read_file;
using testing::run_program;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;
using testing::x_keycode;
using testing::XConnection;
using testing::XDriver;
using testing::XEventRecord;
using testing::XEventRecorder;
using testing::Xvfb;
namespace evdev = testing::evdev;
namespace xbutton = testing::xbutton;

}  // namespace corvane::e2e
