/*
 * Plays both sides of the X clipboard for tests. SelectionOwner claims CLIPBOARD and answers
 * requests on its own thread, in one go or piece by piece through INCR, or leaves them unanswered
 * on demand. convert_raw() and convert_multiple() are the requestors: each opens its own
 * connection, asks for a conversion, waits for the SelectionNotify and reads what the owner wrote
 * on its window. While the owner's thread runs, the connection is used by run() alone, and the
 * counters that a test reads are guarded by mu_.
 */
#include "corvane/testing/x11_selection.hpp"

#include <poll.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace corvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
  Display* d = nullptr;
  explicit Connection(const std::string& name) : d(XOpenDisplay(name.c_str())) {
    if (d == nullptr) throw std::runtime_error("cannot open X display " + name);
  }
  ~Connection() {
    if (d) XCloseDisplay(d);
  }
  // A copy would close the same display twice.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

// The window is never mapped; it serves as an address for properties and events.
Window plain_window(Display* d, long events) {
  XSetWindowAttributes a{};
  a.event_mask = events;
  return XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask,
                       &a);
}

// Waits for an event that satisfies `match` until `deadline`.
template <typename Match>
bool next_event(Display* d, Clock::time_point deadline, Match match, XEvent& ev) {
  for (;;) {
    // Events that do not match are thrown away. The queue is emptied before the clock is checked,
    // so a match that has already arrived counts even at the deadline.
    while (XPending(d) > 0) {
      XNextEvent(d, &ev);
      if (match(ev)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

// Reads and deletes `property` of `w`.
RawReply read_reply(Display* d, Window w, Atom property) {
  RawReply r;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  // The length counts units of 4 bytes, so this asks for up to almost 512 MiB in one read. True
  // deletes the property once it was read completely, which an INCR owner takes as the request for
  // the next piece.
  XGetWindowProperty(d, w, property, 0, 0x7FFFFFF, True, AnyPropertyType, &type, &format, &count, &after, &raw);
  if (type != None) {
    char* name = XGetAtomName(d, type);
    r.type = name ? name : "";
    if (name) XFree(name);
  }
  r.format = format;
  // Xlib delivers format 32 items as C longs, which have 8 bytes on 64-bit Linux, so they are read
  // as longs and go into values. Other formats go into data as bytes: 3 items of format 16 give 6.
  if (raw && format == 32) {
    const auto* longs = reinterpret_cast<const long*>(raw);
    for (unsigned long i = 0; i < count; ++i) r.values.push_back(static_cast<unsigned long>(longs[i]));
  } else if (raw) {
    r.data.assign(reinterpret_cast<const char*>(raw), count * static_cast<std::size_t>(format / 8));
  }
  if (raw) XFree(raw);
  return r;
}

// A requestor that gave up destroys its window: what the owner then writes there
// fails, and must not end the test program.
std::mutex g_owner_mu;
// Connections whose errors are ignored. Guarded by the mutex above, since owners come and go while
// other threads may be reporting errors.
std::set<Display*> g_owner_displays;
XErrorHandler g_prev_handler = nullptr;

int ignore_owner_errors(Display* d, XErrorEvent* e) {
  {
    // Held for the lookup alone, so the previous handler, which may end the process, runs without
    // it.
    std::lock_guard lk(g_owner_mu);
    if (g_owner_displays.contains(d)) return 0;
  }
  return g_prev_handler ? g_prev_handler(d, e) : 0;
}

void register_owner_display(Display* d) {
  static std::once_flag once;
  // Xlib has one error handler per process. Installing this one twice would make it its own
  // predecessor, and it would then call itself without end.
  std::call_once(once, [] { g_prev_handler = XSetErrorHandler(ignore_owner_errors); });
  std::lock_guard lk(g_owner_mu);
  g_owner_displays.insert(d);
}

void forget_owner_display(Display* d) {
  std::lock_guard lk(g_owner_mu);
  g_owner_displays.erase(d);
}

// One INCR transfer under way: the next piece goes once the requestor deleted the last.
struct Incremental {
  Window requestor = None;
  Atom property = None;
  Atom type = None;
  // Points into the owner's targets_, which must not change while a transfer runs.
  const std::string* data = nullptr;
  std::size_t piece = 0;
  // Bytes sent so far.
  std::size_t at = 0;
  bool done = false;
};

}  // namespace

struct SelectionOwner::X {
  explicit X(const std::string& name) : c(name) {}
  Connection c;
  Window win = None;
  Atom clipboard = None, targets = None;
};

SelectionOwner::SelectionOwner(const std::string& display, std::vector<Target> targets, bool answer)
    : x_(std::make_unique<X>(display)), targets_(std::move(targets)), answer_(answer) {
  Display* d = x_->c.d;
  register_owner_display(d);
  // No event mask is needed, because the server sends SelectionRequest to the owner regardless.
  x_->win = plain_window(d, 0);
  x_->clipboard = XInternAtom(d, "CLIPBOARD", False);
  x_->targets = XInternAtom(d, "TARGETS", False);
  XSetSelectionOwner(d, x_->clipboard, x_->win, CurrentTime);
  // XSetSelectionOwner() reports no result, so ownership is confirmed by asking the server.
  if (XGetSelectionOwner(d, x_->clipboard) != x_->win) throw std::runtime_error("could not take the clipboard");
  // Started last, when the window and atoms that run() uses are in place.
  thread_ = std::thread([this] { run(); });
}

SelectionOwner::~SelectionOwner() {
  stop_.store(true);
  thread_.join();
  // Collects errors still on their way while this display is registered; once it is forgotten,
  // they would reach the previous handler.
  XSync(x_->c.d, False);
  forget_owner_display(x_->c.d);
}

std::size_t SelectionOwner::served_bytes() const {
  std::lock_guard lk(mu_);
  return served_;
}

std::vector<std::string> SelectionOwner::requested() const {
  std::lock_guard lk(mu_);
  return requested_;
}

void SelectionOwner::run() {
  Display* d = x_->c.d;
  const Atom incr = XInternAtom(d, "INCR", False);
  std::vector<Incremental> transfers;
  auto served = [&](std::size_t n) {
    std::lock_guard lk(mu_);
    served_ += n;
  };
  while (!stop_.load()) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
        for (auto& t : transfers) {
          if (t.done || t.requestor != ev.xproperty.window || t.property != ev.xproperty.atom) continue;
          // With pieces of 4, ten bytes go out as 4, 4, 2 and finally 0.
          const std::size_t n = std::min(t.piece, t.data->size() - t.at);
          XChangeProperty(d, t.requestor, t.property, t.type, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(t.data->data() + t.at), static_cast<int>(n));
          t.at += n;
          t.done = n == 0;  // the empty piece ends it
          served(n);
          XFlush(d);
        }
        // Removed after the loop, since erasing inside it would invalidate its iterators.
        std::erase_if(transfers, [](const Incremental& t) { return t.done; });
        continue;
      }
      if (ev.type != SelectionRequest) continue;
      const XSelectionRequestEvent& req = ev.xselectionrequest;
      char* name = XGetAtomName(d, req.target);
      const std::string target = name ? name : "";
      if (name) XFree(name);
      {
        std::lock_guard lk(mu_);
        // Noted before deciding whether to answer, so a test also sees requests that were ignored.
        requested_.push_back(target);
      }
      // Without any reply the requestor waits until its own timeout, unlike a refusal, which it
      // learns of at once.
      if (!answer_.load()) continue;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = req.requestor;
      reply.xselection.selection = req.selection;
      reply.xselection.target = req.target;
      reply.xselection.time = req.time;
      // None tells the requestor that the conversion was refused; it stays so for a target that is
      // not on offer.
      reply.xselection.property = None;
      if (req.target == x_->targets) {
        // The list names TARGETS itself first, then each target, including those marked as
        // unanswered. Format 32 data has to be passed as longs.
        std::vector<long> list = {static_cast<long>(x_->targets)};
        for (const auto& t : targets_) list.push_back(static_cast<long>(XInternAtom(d, t.name.c_str(), False)));
        XChangeProperty(d, req.requestor, req.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        reply.xselection.property = req.property;
      } else {
        const auto it =
            std::find_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.name == target; });
        if (it != targets_.end() && !it->answered) continue;
        // INCR is used only for data larger than one piece; a zero piece size turns it off.
        if (it != targets_.end() && it->incr_piece > 0 && it->data.size() > it->incr_piece) {
          // Must come before the INCR property is written, or the requestor's deletion of it could
          // go unnoticed and the transfer would never start.
          XSelectInput(d, req.requestor, PropertyChangeMask);
          // Zero in incr_announce means the real size; another value is announced in its place.
          const long size = static_cast<long>(it->incr_announce ? it->incr_announce : it->data.size());
          XChangeProperty(d, req.requestor, req.property, incr, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&size), 1);
          transfers.push_back(
              Incremental{req.requestor, req.property, req.target, &it->data, it->incr_piece, 0, false});
          reply.xselection.property = req.property;
        } else if (it != targets_.end()) {
          XChangeProperty(d, req.requestor, req.property, req.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(it->data.data()), static_cast<int>(it->data.size()));
          served(it->data.size());
          reply.xselection.property = req.property;
        }
      }
      // Sent after the property is written, because the requestor reads it as soon as this event
      // arrives.
      XSendEvent(d, req.requestor, False, NoEventMask, &reply);
      XFlush(d);
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    // The short wait bounds how long the destructor has to wait for stop_ to be noticed.
    poll(&p, 1, 20);
  }
}

// Nullopt stands for both a timeout and a refusal. An INCR answer is not followed up: the reply
// then has the type "INCR" and the announced size in values.
std::optional<RawReply> convert_raw(const std::string& display, const std::string& target,
                                    std::chrono::milliseconds timeout) {
  Connection c(display);
  Display* d = c.d;
  const Window w = plain_window(d, PropertyChangeMask);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom t = XInternAtom(d, target.c_str(), False);
  const Atom property = XInternAtom(d, "CORVANE_TEST_REPLY", False);
  XConvertSelection(d, clipboard, t, property, w, CurrentTime);
  XFlush(d);
  XEvent ev;
  if (!next_event(
          d, Clock::now() + timeout, [&](const XEvent& e) { return e.type == SelectionNotify; }, ev)) {
    return std::nullopt;
  }
  if (ev.xselection.property == None) return std::nullopt;
  return read_reply(d, w, property);
}

// The outer optional is empty if the whole request timed out or was refused, an inner one if that
// target was not converted.
std::optional<std::vector<std::optional<std::string>>> convert_multiple(const std::string& display,
                                                                        const std::vector<std::string>& targets,
                                                                        std::chrono::milliseconds timeout) {
  Connection c(display);
  Display* d = c.d;
  const Window w = plain_window(d, PropertyChangeMask);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom multiple = XInternAtom(d, "MULTIPLE", False);
  const Atom atom_pair = XInternAtom(d, "ATOM_PAIR", False);
  const Atom property = XInternAtom(d, "CORVANE_TEST_MULTIPLE", False);
  std::vector<long> pairs;
  std::vector<Atom> props;
  // Each target gets a property of its own, so the answers do not overwrite each other. Two
  // targets give the list target 0, property 0, target 1, property 1.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    props.push_back(XInternAtom(d, ("CORVANE_TEST_PART_" + std::to_string(i)).c_str(), False));
    pairs.push_back(static_cast<long>(XInternAtom(d, targets[i].c_str(), False)));
    pairs.push_back(static_cast<long>(props.back()));
  }
  XChangeProperty(d, w, property, atom_pair, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(pairs.data()),
                  static_cast<int>(pairs.size()));
  XConvertSelection(d, clipboard, multiple, property, w, CurrentTime);
  XFlush(d);
  XEvent ev;
  if (!next_event(
          d, Clock::now() + timeout, [&](const XEvent& e) { return e.type == SelectionNotify; }, ev)) {
    return std::nullopt;
  }
  if (ev.xselection.property == None) return std::nullopt;
  const RawReply answered = read_reply(d, w, property);
  std::vector<std::optional<std::string>> out;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // Target i is at position 2 * i of the list read back, so the third is at 4. None there, or a
    // list that is too short, adds an empty entry, which keeps the result in step with targets.
    if (2 * i >= answered.values.size() || answered.values[2 * i] == None) {
      out.emplace_back();
    } else {
      out.emplace_back(read_reply(d, w, props[i]).data);
    }
  }
  return out;
}

// Atom numbers belong to one server, so display must be the one that the values came from.
std::vector<std::string> atom_names(const std::string& display, const std::vector<unsigned long>& values) {
  Connection c(display);
  std::vector<std::string> names;
  for (const unsigned long v : values) {
    char* name = XGetAtomName(c.d, static_cast<Atom>(v));
    // A missing name becomes an empty string, so names and values keep the same positions.
    names.emplace_back(name ? name : "");
    if (name) XFree(name);
  }
  return names;
}

}  // namespace corvane::testing
