// Input soak: a server ("desk") and a client ("laptop") on two private Xvfb displays,
// the client reaching the server through a link that can be cut. For a given time
// (--minutes, 5 by default) random input is made on the server's display at a few
// hundred events a second (--rate, 300): moves that carry the pointer across the
// linked edge and back, keys held for a moment, clicks and wheel notches. Every
// --fault-every seconds (60) one fault comes, in turn: the client restarted after
// SIGTERM, the client restarted after SIGKILL, the server stopped (SIGSTOP) for 5-20
// s, the client stopped for 5-20 s, the link cut for 5-20 s.
//
// Reported at the end, after the input has stopped and the held keys and buttons of
// the input have been released:
//   - keys and buttons still held on either display (XQueryKeymap, the pointer's
//     button mask);
//   - keys held on a display while the input held no such key, for a second or more
//     ("stuck"), each with the fault it followed, if any;
//   - keystrokes delivered twice: per key, how many presses reached the two
//     displays' programs together beyond those made (a lower bound);
//   - the exit code of every stop by request, and how each killed process ended;
//   - the resident memory, descriptors and threads of the server and the client at
//     the start and at the end.
// The exit code is 1 only when the soak itself could not run.
//
//   input_soak [--minutes M] [--rate EVENTS_PER_SECOND] [--fault-every SECONDS] [--keep]
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "cuttable_link.hpp"
#include "guarded_main.hpp"
#include "harness/net.hpp"
#include "harness/rig.hpp"

namespace corvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
  double minutes = 5;
  double rate = 300;
  double fault_every = 60;
  bool keep = false;
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&] {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return std::strtod(argv[++i], nullptr);
    };
    if (a == "--minutes") {
      o.minutes = value();
    } else if (a == "--rate") {
      o.rate = value();
    } else if (a == "--fault-every") {
      o.fault_every = value();
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      throw std::runtime_error("unknown argument " + a);
    }
  }
  if (o.minutes <= 0 || o.rate <= 0 || o.fault_every <= 0) throw std::runtime_error("values must be positive");
  return o;
}

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The keys the input presses: letters, digits, space, Shift and Ctrl (evdev codes).
// No Alt, no Scroll Lock: the lock key and Ctrl+Alt+Scroll Lock stay out of it.
const std::vector<unsigned>& soak_keys() {
  static const std::vector<unsigned> keys = [] {
    std::vector<unsigned> k;
    for (unsigned c = 2; c <= 11; ++c) k.push_back(c);   // 1 .. 0
    for (unsigned c = 16; c <= 25; ++c) k.push_back(c);  // q .. p
    for (unsigned c = 30; c <= 38; ++c) k.push_back(c);  // a .. l
    for (unsigned c = 44; c <= 50; ++c) k.push_back(c);  // z .. m
    k.push_back(57);                                     // space
    k.push_back(42);                                     // left shift
    k.push_back(29);                                     // left ctrl
    return k;
  }();
  return keys;
}

// What the input holds at the moment, shared with the watcher.
struct Held {
  std::mutex mu;
  std::set<unsigned> keys;                    // X keycodes
  unsigned buttons = 0;                       // X button mask bits (Button1Mask ...)
  std::map<unsigned, std::uint64_t> presses;  // X keycode -> presses made
};

constexpr unsigned button_mask(unsigned button) { return 1u << (7 + button); }  // Button1Mask = 1 << 8

// Random input on the server's display until `stop`.
void make_input(const std::string& display, double rate, Held& held, const std::atomic<bool>& stop,
                std::atomic<std::uint64_t>& events) {
  XDriver drive(display);
  std::mt19937 rng(1234);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct Release {
    Clock::time_point due;
    bool key;
    unsigned code;
  };
  std::vector<Release> pending;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  auto next = Clock::now();
  // Phases of a few seconds each: toward the linked right edge, back toward the
  // left (home from the client over its left edge), or wandering.
  int phase = 0;
  auto phase_end = Clock::now();
  while (!stop) {
    next += period;
    std::this_thread::sleep_until(next);
    const auto now = Clock::now();
    if (now > next + 1s) next = now;  // after a stall, no burst to catch up
    if (now >= phase_end) {
      phase = uniform(0, 2);
      phase_end = now + std::chrono::milliseconds(uniform(1500, 6000));
    }
    // Releases that are due come first.
    auto due = std::find_if(pending.begin(), pending.end(), [&](const Release& r) { return r.due <= now; });
    if (due != pending.end()) {
      const Release r = *due;
      pending.erase(due);
      if (r.key) {
        drive.key(r.code, false);
        std::lock_guard lk(held.mu);
        held.keys.erase(r.code);
      } else {
        drive.button(r.code, false);
        std::lock_guard lk(held.mu);
        held.buttons &= ~button_mask(r.code);
      }
      ++events;
      continue;
    }
    const int what = uniform(0, 99);
    if (what < 62) {
      const int dx = phase == 0 ? uniform(0, 40) : phase == 1 ? uniform(-40, 0) : uniform(-30, 30);
      drive.move_by(dx, uniform(-20, 20));
    } else if (what < 88) {
      const unsigned code = testing::x_keycode(
          soak_keys()[static_cast<std::size_t>(uniform(0, static_cast<int>(soak_keys().size()) - 1))]);
      {
        std::lock_guard lk(held.mu);
        if (held.keys.contains(code)) continue;
        held.keys.insert(code);
        ++held.presses[code];
      }
      drive.key(code, true);
      pending.push_back({now + std::chrono::milliseconds(uniform(10, 400)), true, code});
    } else if (what < 95) {
      const unsigned button = static_cast<unsigned>(uniform(1, 3));
      {
        std::lock_guard lk(held.mu);
        if (held.buttons & button_mask(button)) continue;
        held.buttons |= button_mask(button);
      }
      drive.button(button, true);
      pending.push_back({now + std::chrono::milliseconds(uniform(10, 250)), false, button});
    } else {
      drive.click(uniform(0, 1) == 0 ? testing::xbutton::WheelUp : testing::xbutton::WheelDown);
    }
    ++events;
  }
  // Everything the input still holds goes up.
  for (const Release& r : pending) {
    if (r.key) {
      drive.key(r.code, false);
    } else {
      drive.button(r.code, false);
    }
  }
  std::lock_guard lk(held.mu);
  held.keys.clear();
  held.buttons = 0;
}

// A fault, from its start until the system is back (or its end, for the stops).
struct FaultWindow {
  std::string what;
  Clock::time_point start, end;
};

struct Stuck {
  std::string display;
  std::string what;  // "key 43", "button 1"
  Clock::time_point since;
  double seconds = 0;
};

// Watches both displays: what their programs receive, and what they hold that the
// input does not.
class Watcher {
 public:
  Watcher(const std::string& a, const std::string& b, Held& held) : a_(a), b_(b), held_(held) {}

  void run(const std::atomic<bool>& stop) {
    XEventRecorder on_a(a_), on_b(b_);
    XConnection state_a(a_), state_b(b_);
    while (!stop) {
      take(on_a, delivered_a_);
      take(on_b, delivered_b_);
      std::set<unsigned> keys;
      unsigned buttons = 0;
      {
        std::lock_guard lk(held_.mu);
        keys = held_.keys;
        buttons = held_.buttons;
      }
      const auto now = Clock::now();
      look("server", state_a, keys, buttons, now, open_a_);
      look("client", state_b, keys, buttons, now, open_b_);
      std::this_thread::sleep_for(50ms);
    }
    take(on_a, delivered_a_);
    take(on_b, delivered_b_);
    const auto now = Clock::now();
    for (auto* open : {&open_a_, &open_b_}) {
      for (auto& [what, s] : *open) close_episode(s, now);
      open->clear();
    }
  }

  const std::map<unsigned, std::uint64_t>& delivered_a() const { return delivered_a_; }
  const std::map<unsigned, std::uint64_t>& delivered_b() const { return delivered_b_; }
  const std::vector<Stuck>& stuck() const { return stuck_; }

 private:
  static void take(XEventRecorder& rec, std::map<unsigned, std::uint64_t>& delivered) {
    rec.pump();
    for (const auto& e : rec.take())
      if (e.kind == XEventRecord::KeyDown) ++delivered[e.code];
  }

  void close_episode(Stuck& s, Clock::time_point now) {
    s.seconds = seconds_between(s.since, now);
    if (s.seconds >= 1.0) stuck_.push_back(s);
  }

  void look(const std::string& display, XConnection& x, const std::set<unsigned>& keys, unsigned buttons,
            Clock::time_point now, std::map<std::string, Stuck>& open) {
    std::set<std::string> seen;
    for (unsigned k : x.keys_down())
      if (!keys.contains(k)) seen.insert("key " + std::to_string(k));
    const unsigned mask = x.buttons_held();
    for (unsigned b = 1; b <= 5; ++b)
      if ((mask & button_mask(b)) && !(buttons & button_mask(b))) seen.insert("button " + std::to_string(b));
    for (auto it = open.begin(); it != open.end();) {
      if (seen.contains(it->first)) {
        ++it;
        continue;
      }
      close_episode(it->second, now);
      it = open.erase(it);
    }
    for (const auto& what : seen)
      if (!open.contains(what)) open.emplace(what, Stuck{display, what, now, 0});
  }

  std::string a_, b_;
  Held& held_;
  std::map<unsigned, std::uint64_t> delivered_a_, delivered_b_;
  std::map<std::string, Stuck> open_a_, open_b_;
  std::vector<Stuck> stuck_;
};

struct Usage {
  long rss_kib = -1;
  long threads = -1;
  long descriptors = -1;
};

Usage usage_of(pid_t pid) {
  Usage u;
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  const auto field = [&](const char* name) -> long {
    const auto at = status.find(name);
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + std::strlen(name), nullptr, 10);
  };
  u.rss_kib = field("VmRSS:");
  u.threads = field("Threads:");
  std::error_code ec;
  long n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  if (!ec) u.descriptors = n;
  return u;
}

std::string describe(const Usage& u) {
  return std::to_string(u.rss_kib / 1024) + " MiB resident, " + std::to_string(u.descriptors) + " descriptors, " +
         std::to_string(u.threads) + " threads";
}

class Soak {
 public:
  explicit Soak(Options o) : options_(o), rig_(RigOptions{.client_port = link_.port()}) {
    link_.forward_to(rig_.port);
    if (options_.keep) rig_.keep_files();
    // Held keys do not repeat: every press that reaches a program is one the input made.
    for (auto* display : {rig_.display_a.get(), rig_.display_b.get()})
      if (display->run({"xset", "r", "off"}) != 0) throw std::runtime_error("xset r off failed");
  }

  int run() {
    rig_.start_connected();
    std::this_thread::sleep_for(2s);
    const Usage server_start = usage_of(rig_.server.pid()), client_start = usage_of(rig_.client.pid());
    std::printf("  %.1f minutes, %.0f events/s, a fault every %.0f s; logs in %s\n", options_.minutes, options_.rate,
                options_.fault_every, rig_.root.path().c_str());
    std::fflush(stdout);

    std::atomic<bool> stop_input{false}, stop_watch{false};
    std::atomic<std::uint64_t> events{0};
    Watcher watcher(rig_.display_a->name(), rig_.display_b->name(), held_);
    std::thread watching([&] { watcher.run(stop_watch); });
    std::thread input([&] { make_input(rig_.display_a->name(), options_.rate, held_, stop_input, events); });

    const auto start = Clock::now();
    soak_start_ = start;
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.minutes * 60));
    std::mt19937 rng(99);
    for (int fault = 0;; ++fault) {
      const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(options_.fault_every * (fault + 1)));
      if (due >= end) break;
      std::this_thread::sleep_until(due);
      inject_fault(fault % 5, std::uniform_int_distribution<int>(5, 20)(rng));
    }
    std::this_thread::sleep_until(end);
    stop_input = true;
    input.join();
    // Let the last releases arrive, then look at both displays.
    std::this_thread::sleep_for(3s);
    stop_watch = true;
    watching.join();
    XConnection a(rig_.display_a->name()), b(rig_.display_b->name());
    const auto held_a = a.keys_down(), held_b = b.keys_down();
    const unsigned buttons_a = a.buttons_held(), buttons_b = b.buttons_held();
    const Usage server_end = usage_of(rig_.server.pid()), client_end = usage_of(rig_.client.pid());
    stops_.push_back({"client at the end (SIGTERM)", rig_.client.stop()});
    stops_.push_back({"server at the end (SIGTERM)", rig_.server.stop()});

    report(events.load(), seconds_between(start, Clock::now()), held_a, buttons_a, held_b, buttons_b, watcher);
    std::printf("  server: at the start %s; at the end %s\n", describe(server_start).c_str(),
                describe(server_end).c_str());
    std::printf("  client: at the start %s; at the end (its last run) %s\n", describe(client_start).c_str(),
                describe(client_end).c_str());
    for (const auto& problem : rig_.finish()) std::printf("  rig: %s\n", problem.c_str());
    return 0;
  }

 private:
  void inject_fault(int kind, int seconds) {
    const auto start = Clock::now();
    std::string what;
    std::size_t from = rig_.client_lines();
    switch (kind) {
      case 0: {
        what = "client restarted after SIGTERM";
        stops_.push_back({"client stopped with SIGTERM", rig_.client.stop()});
        rig_.start_client();
        rig_.expect_client("connected to server 'desk'", 60s, from);
        break;
      }
      case 1: {
        what = "client restarted after SIGKILL";
        rig_.client.kill();
        killed_.push_back({"client killed with SIGKILL", rig_.client.status()});
        rig_.start_client();
        rig_.expect_client("connected to server 'desk'", 60s, from);
        break;
      }
      case 2:
        what = "server stopped for " + std::to_string(seconds) + " s";
        rig_.server.signal(SIGSTOP);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        rig_.server.signal(SIGCONT);
        break;
      case 3:
        what = "client stopped for " + std::to_string(seconds) + " s";
        rig_.client.signal(SIGSTOP);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        rig_.client.signal(SIGCONT);
        break;
      default:
        what = "link cut for " + std::to_string(seconds) + " s";
        link_.cut_for(std::chrono::seconds(seconds));
        break;
    }
    // Back once the client is connected again; a stop or cut too short for either
    // side to give the connection up needs no reconnection.
    bool reconnected = kind <= 1;
    if (!reconnected) {
      const auto quiet_until = Clock::now() + 14s;
      while (Clock::now() < quiet_until) {
        if (rig_.client_log.find("connection error: ", from) ||
            rig_.client_log.find("disconnected; reconnecting", from)) {
          reconnected = rig_.client_log.wait_for("connected to server 'desk'", 60s, from).has_value();
          break;
        }
        std::this_thread::sleep_for(100ms);
      }
    }
    faults_.push_back({what, start, Clock::now()});
    std::printf("  %6.0f s  %s%s\n", seconds_between(soak_start_, start), what.c_str(),
                reconnected ? ", connected again" : ", the connection held");
    std::fflush(stdout);
  }

  // The fault an episode followed: it began during the fault or within 2 s after.
  std::string fault_before(Clock::time_point at) const {
    for (const auto& f : faults_)
      if (at >= f.start && at <= f.end + 2s) return f.what;
    return {};
  }

  void report(std::uint64_t events, double seconds, const std::vector<unsigned>& held_a, unsigned buttons_a,
              const std::vector<unsigned>& held_b, unsigned buttons_b, const Watcher& watcher) {
    const auto list = [](const std::vector<unsigned>& keys, unsigned buttons) {
      std::string out;
      for (unsigned k : keys) out += " key " + std::to_string(k);
      for (unsigned b = 1; b <= 5; ++b)
        if (buttons & button_mask(b)) out += " button " + std::to_string(b);
      return out.empty() ? std::string(" none") : out;
    };
    std::printf("  %llu input events in %.0f s (%.0f/s), %zu faults\n", static_cast<unsigned long long>(events),
                seconds, static_cast<double>(events) / seconds, faults_.size());
    std::printf("  still held at the end: server display%s; client display%s\n", list(held_a, buttons_a).c_str(),
                list(held_b, buttons_b).c_str());

    // Held on a display while the input held no such key or button, for 1 s or more.
    // During a fault (and up to 2 s after it) input arrives late, after the input
    // has let go: those are counted per fault; any other is listed.
    std::size_t outside = 0;
    std::map<std::string, std::pair<std::size_t, double>> per_fault;  // count, longest
    for (const auto& s : watcher.stuck()) {
      const std::string after = fault_before(s.since);
      if (after.empty()) {
        ++outside;
        std::printf("  held on the %s display while the input did not hold it: %s for %.1f s at %.0f s\n",
                    s.display.c_str(), s.what.c_str(), s.seconds, seconds_between(soak_start_, s.since));
        continue;
      }
      auto& [count, longest] = per_fault[after];
      ++count;
      longest = std::max(longest, s.seconds);
    }
    for (const auto& [fault, seen] : per_fault)
      std::printf("  during or right after \"%s\": %zu keys or buttons held late, the longest %.1f s\n", fault.c_str(),
                  seen.first, seen.second);
    std::printf("  held for 1 s or more while the input did not hold it, outside any fault: %zu\n", outside);

    std::uint64_t typed = 0, on_a = 0, on_b = 0, beyond = 0;
    {
      std::lock_guard lk(held_.mu);
      for (const auto& [code, n] : held_.presses) {
        const auto a = watcher.delivered_a().contains(code) ? watcher.delivered_a().at(code) : 0;
        const auto b = watcher.delivered_b().contains(code) ? watcher.delivered_b().at(code) : 0;
        typed += n;
        on_a += a;
        on_b += b;
        if (a + b > n) beyond += a + b - n;
      }
    }
    std::printf(
        "  keystrokes: %llu made, %llu reached the server's programs, %llu the client's; delivered twice: "
        "at least %llu\n",
        static_cast<unsigned long long>(typed), static_cast<unsigned long long>(on_a),
        static_cast<unsigned long long>(on_b), static_cast<unsigned long long>(beyond));
    for (const auto& [what, status] : stops_)
      std::printf("  %s: %s\n", what.c_str(), status ? status->describe().c_str() : "did not end within 30 s");
    for (const auto& [what, status] : killed_)
      std::printf("  %s: %s\n", what.c_str(), status ? status->describe().c_str() : "?");
  }

  Options options_;
  // The rig's processes get a network of their own: the link must listen in it too.
  bool private_network_ = enter_private_network();
  bench::CuttableLink link_;
  Rig rig_;
  Held held_;
  Clock::time_point soak_start_ = Clock::now();
  std::vector<FaultWindow> faults_;
  std::vector<std::pair<std::string, std::optional<testing::ExitStatus>>> stops_, killed_;
};

}  // namespace
}  // namespace corvane::e2e

int main(int argc, char** argv) {
  return corvane::bench::guarded_main("input_soak", [&] {
    auto options = corvane::e2e::parse_options(argc, argv);
    if (auto why = corvane::e2e::program_missing()) throw std::runtime_error(*why);
    corvane::e2e::Soak soak(options);
    return soak.run();
  });
}
