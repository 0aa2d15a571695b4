#include "x11/x11_display.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace corvane::x11 {

namespace {

struct ConnState {
  int last_error = 0;
  bool lost = false;
};

std::mutex g_mu;
std::unordered_map<Display*, ConnState>& registry() {
  static std::unordered_map<Display*, ConnState> r;
  return r;
}
XErrorHandler g_prev_error = nullptr;
XIOErrorHandler g_prev_io = nullptr;

// Errors on our connections are noted; everyone else's go to the handler
// that was there before.
int on_error(Display* d, XErrorEvent* e) {
  {
    std::lock_guard lk(g_mu);
    auto it = registry().find(d);
    if (it != registry().end()) {
      it->second.last_error = e->error_code;
      return 0;
    }
  }
  return g_prev_error ? g_prev_error(d, e) : 0;
}

// A broken connection of ours is marked; the exit handler below then
// returns instead of ending the process.
int on_io_error(Display* d) {
  {
    std::lock_guard lk(g_mu);
    auto it = registry().find(d);
    if (it != registry().end()) {
      it->second.lost = true;
      return 0;
    }
  }
  return g_prev_io ? g_prev_io(d) : 0;
}

void on_io_exit(Display* d, void*) {
  std::lock_guard lk(g_mu);
  auto it = registry().find(d);
  if (it != registry().end()) it->second.lost = true;
}

void install_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Connections are shared between threads (the capture thread and its callers).
    XInitThreads();
    g_prev_error = XSetErrorHandler(on_error);
    g_prev_io = XSetIOErrorHandler(on_io_error);
  });
}

}  // namespace

// True when the server has closed the connection (its socket reads as ended),
// found without waiting.
bool server_gone(Display* d) {
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char byte = 0;
  return (p.revents & (POLLHUP | POLLERR)) != 0 || ::recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void DisplayCloser::operator()(Display* d) const {
  if (!d) return;
  {
    std::lock_guard lk(g_mu);
    auto it = registry().find(d);
    if (it != registry().end() && (it->second.lost || server_gone(d))) {
      // Closing would talk to the server that is gone and can block for
      // ever; the dead connection stays parked for the rest of the process.
      static auto* parked = new std::vector<Display*>;
      parked->push_back(d);
      return;
    }
  }
  XCloseDisplay(d);
  std::lock_guard lk(g_mu);
  registry().erase(d);
}

std::string display_label(const std::string& name) {
  if (!name.empty()) return name;
  const char* env = std::getenv("DISPLAY");
  return env && *env ? env : "(unset)";
}

PlatformResult<DisplayPtr> open_display(const std::string& name) {
  install_handlers();
  if (name.empty()) {
    const char* env = std::getenv("DISPLAY");
    if (!env || !*env) return std::unexpected(PlatformError::unsupported("no X display (DISPLAY is not set)"));
  }
  Display* d = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!d) {
    return std::unexpected(PlatformError::unsupported("cannot open the X display '" + display_label(name) + "'"));
  }
  {
    std::lock_guard lk(g_mu);
    registry()[d] = ConnState{};
  }
  XSetIOErrorExitHandler(d, on_io_exit, nullptr);
  return DisplayPtr(d);
}

int take_error(Display* d) {
  std::lock_guard lk(g_mu);
  auto it = registry().find(d);
  if (it == registry().end()) return 0;
  int e = it->second.last_error;
  it->second.last_error = 0;
  return e;
}

bool connection_lost(Display* d) {
  std::lock_guard lk(g_mu);
  auto it = registry().find(d);
  return it != registry().end() && it->second.lost;
}

}  // namespace corvane::x11
