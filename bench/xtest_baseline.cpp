/*
 * Measures the delay from requesting a synthetic pointer move to a second X client reading its raw
 * motion event, on an Xvfb display of its own. The calling thread stamps each send while a reader
 * thread stamps each arrival, and the two lists are paired by index once the reader has been
 * joined. A failure fills error and returns an empty result.
 */
#include "xtest_baseline.hpp"

#include <poll.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <atomic>
#include <thread>
#include <vector>

#include "harness/support.hpp"

namespace corvane::bench {

using Clock = std::chrono::steady_clock;

e2e::Percentiles xtest_baseline(int moves, std::chrono::microseconds period, std::string& error) {
  e2e::Xvfb display(1920, 1080);
  e2e::XDriver drive(display.name());
  Display* watcher = XOpenDisplay(display.name().c_str());
  int opcode = 0, event = 0, err = 0, major = 2, minor = 2;
  if (watcher == nullptr || !XQueryExtension(watcher, "XInputExtension", &opcode, &event, &err) ||
      XIQueryVersion(watcher, &major, &minor) != Success) {
    error = "no XInput2 on the baseline display";
    if (watcher) XCloseDisplay(watcher);
    return {};
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawMotion);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(watcher, DefaultRootWindow(watcher), &mask, 1);
  // Makes sure the server has handled the event selection before the first move.
  XSync(watcher, False);

  std::vector<Clock::time_point> seen;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop || XPending(watcher) > 0) {
      if (XPending(watcher) == 0) {
        // The 5 ms timeout lets the loop notice stop, and events that XSync has already queued,
        // when the socket stays silent.
        pollfd p{ConnectionNumber(watcher), POLLIN, 0};
        ::poll(&p, 1, 5);
        continue;
      }
      XEvent ev;
      XNextEvent(watcher, &ev);
      if (ev.type == GenericEvent && ev.xcookie.extension == opcode && ev.xcookie.evtype == XI_RawMotion)
        seen.push_back(Clock::now());
    }
  });
  std::vector<Clock::time_point> sent;
  auto next = Clock::now();
  for (int i = 0; i < moves; ++i) {
    std::this_thread::sleep_until(next);
    // Advancing a fixed schedule keeps one late wakeup from delaying all later moves.
    next += period;
    sent.push_back(Clock::now());
    drive.move_by(i % 2 == 0 ? 1 : -1, 0);
  }
  // Every raw event is in once a round trip on the watcher's own connection is done.
  XSync(watcher, False);
  stop = true;
  reader.join();
  XCloseDisplay(watcher);
  // Pairing by index holds only if no event is missing or extra.
  if (seen.size() != sent.size()) {
    error = "the baseline saw " + std::to_string(seen.size()) + " of " + std::to_string(sent.size()) + " moves";
    return {};
  }
  std::vector<double> us;
  for (std::size_t i = 0; i < sent.size(); ++i)
    us.push_back(std::chrono::duration<double, std::micro>(seen[i] - sent[i]).count());
  return e2e::percentiles(us);
}

}  // namespace corvane::bench
