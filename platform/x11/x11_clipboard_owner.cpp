/*
 * Holds the clipboard selection on a thread of its own, which alone uses the display from the end
 * of start() until the destructor has joined it. Callers hand it new content through calls_; it
 * claims the selection with a fresh server time and then answers requests from the content kept
 * under mu_. Large data leaves in pieces, each sent when the requestor deletes the one before.
 * Window, atoms and chunk size are settled before the thread starts, so they are read without a
 * lock.
 */
#include "x11/x11_clipboard_owner.hpp"
#include "corvane/core/thread_name.hpp"

#include <poll.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "x11/x11_clipboard_atoms.hpp"
#include "x11/x11_display.hpp"
#include "x11/x11_thread_calls.hpp"

namespace corvane::x11 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto COMMAND_TIMEOUT = std::chrono::seconds(3);  // longest wait for the thread's answer
constexpr auto STAMP_TIMEOUT = std::chrono::seconds(2);    // longest wait for the server's time
constexpr int IDLE_WAIT_MS = -1;  // idle: only the display or a caller (the pipe) wakes the thread
// While a transfer is open the thread wakes at least four times a second, so a stalled one is
// dropped soon after INCR_IDLE_LIMIT even when no event arrives.
constexpr int TRANSFER_WAIT_MS = 250;

// Waits until `fd` is readable or `deadline` passed; false on the deadline.
bool wait_readable(int fd, Clock::time_point deadline) {
  // The cast rounds down, so less than 1 ms left gives 0 and counts as the deadline.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(left)) > 0;
}

}  // namespace

class ClipboardOwner::Worker {
 public:
  explicit Worker(DisplayPtr dpy) : dpy_(std::move(dpy)) {}

  ~Worker() {
    // The flag must be set before the wake: woken first, the thread could see it still false and
    // go back to an endless poll().
    stop_.store(true);
    calls_.wake();
    // There is no thread to join when start() failed before creating one.
    if (thread_.joinable()) thread_.join();
    calls_.close("X clipboard stopped");
    // This thread may use the display again only because the join came first.
    if (win_ != None && !connection_lost(dpy_.get())) {
      XDestroyWindow(dpy_.get(), win_);
      XSync(dpy_.get(), False);
    }
  }

  PlatformResult<void> start() {
    Display* d = dpy_.get();
    atoms_ = ClipAtoms::intern(d);
    root_ = DefaultRootWindow(d);
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    win_ = XCreateWindow(d, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attrs);
    // XMaxRequestSize() counts units of 4 bytes, and the 1024 bytes leave room for the request's
    // header. With 65535 units this gives 262140 - 1024 = 261116, just under INCR_CHUNK_MAX, so
    // chunk_ becomes 261116.
    const long max_request = XMaxRequestSize(d) * 4 - 1024;
    chunk_ = std::min<std::size_t>(INCR_CHUNK_MAX, static_cast<std::size_t>(std::max(max_request, 4096L)));

    int event_base = 0, error_base = 0;
    if (XFixesQueryExtension(d, &event_base, &error_base)) {
      // Extension events are numbered from a base the server assigns. Without XFixes the field
      // stays -1, and changes() then returns nothing.
      xfixes_event_ = event_base + XFixesSelectionNotify;
      XFixesSelectSelectionInput(d, root_, atoms_.clipboard,
                                 XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
    }
    // X errors arrive asynchronously; the round trip makes sure that those of the requests above
    // are in before take_error() looks.
    XSync(d, False);
    if (connection_lost(d)) return std::unexpected(PlatformError::failed("X display connection lost"));
    if (int e = take_error(d)) {
      return std::unexpected(
          PlatformError::failed("cannot prepare the X clipboard window (X error " + std::to_string(e) + ")"));
    }
    // The thread polls calls_.fd() from its first round, so the calls must be open before it
    // starts.
    if (auto opened = calls_.open(); !opened) return opened;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return std::unexpected(PlatformError::failed(e.what()));
    }
    return {};
  }

  // The content is carried to the clipboard thread, since take_selection() uses the display and
  // the event queue. The lambda is mutable so that the captured pointer can be moved on.
  PlatformResult<void> own(std::shared_ptr<const OwnedContent> content) {
    return calls_.call([this, content = std::move(content)]() mutable { return take_selection(std::move(content)); });
  }

  std::shared_ptr<const OwnedContent> owned() const {
    std::lock_guard lk(mu_);
    return owned_;
  }
  Window window() const { return win_; }
  std::optional<std::uint64_t> changes() const {
    if (xfixes_event_ < 0) return std::nullopt;
    return changes_.load();
  }
  bool lost() const { return lost_.load(); }

 private:
  // One INCR transfer to a requestor.
  struct Transfer {
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    // Shared, so the data outlives a change of the owned content while a transfer is still
    // running.
    std::shared_ptr<const Bytes> data;
    // Bytes already written; equal to the data's size once only the empty piece is left.
    std::size_t offset = 0;
    // When the INCR notice or the latest piece was written; expiry counts from here.
    Clock::time_point last;
  };

  void run() {
    name_this_thread("corvane-xclip");
    Display* d = dpy_.get();
    while (!stop_.load() && !connection_lost(d)) {
      calls_.run_pending();
      // The queue has to be emptied before poll(): events Xlib has already read from the socket no
      // longer make it readable, so they would wait until something else arrived.
      while (!connection_lost(d) && XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        handle(ev);
      }
      expire_transfers();
      // expire_transfers() may have issued requests after the last XPending(), and they would sit
      // in the output buffer during the sleep.
      XFlush(d);
      take_error(d);  // a requestor's window that vanished: nothing to do
      if (connection_lost(d)) break;
      pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {calls_.fd(), POLLIN, 0}};
      poll(fds, 2, transfers_.empty() ? IDLE_WAIT_MS : TRANSFER_WAIT_MS);
    }
    if (connection_lost(d)) lost_.store(true);
    {
      // With the loop over nobody answers requests any more, so owned() must stop reporting the
      // content.
      std::lock_guard lk(mu_);
      owned_.reset();
    }
    calls_.close(lost_.load() ? "X display connection lost" : "X clipboard stopped");
  }

  // The server's current time, from a property change on our own window
  // (ICCCM: never take a selection at CurrentTime).
  PlatformResult<Time> server_time() {
    Display* d = dpy_.get();
    // Appending zero bytes leaves the property as it is, but the server still sends a
    // PropertyNotify that carries its time.
    XChangeProperty(d, win_, atoms_.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(d);
    const auto deadline = Clock::now() + STAMP_TIMEOUT;
    for (;;) {
      XEvent ev;
      // Takes only property events of our own window and leaves the rest, such as requests from
      // other programs, queued for run().
      while (XCheckTypedWindowEvent(d, win_, PropertyNotify, &ev)) {
        if (ev.xproperty.atom == atoms_.stamp) return ev.xproperty.time;
      }
      if (connection_lost(d)) return std::unexpected(PlatformError::failed("X display connection lost"));
      // The deadline is fixed before the loop, so unrelated traffic that wakes poll() does not
      // extend the wait.
      if (!wait_readable(ConnectionNumber(d), deadline)) {
        return std::unexpected(PlatformError::failed("the X server did not report its time"));
      }
      XEventsQueued(d, QueuedAfterReading);
    }
  }

  PlatformResult<void> take_selection(std::shared_ptr<const OwnedContent> content) {
    Display* d = dpy_.get();
    auto time = server_time();
    if (!time) return std::unexpected(time.error());
    {
      std::lock_guard lk(mu_);
      // The stored time must be the one given to XSetSelectionOwner() below, because handle() and
      // answer() compare event times with it.
      owned_ = std::move(content);
      acquired_ = *time;
    }
    XSetSelectionOwner(d, atoms_.clipboard, win_, *time);
    // XSetSelectionOwner() has no reply, and the server silently ignores it when a later claim
    // exists. Asking for the owner is how we learn the outcome.
    const bool ours = XGetSelectionOwner(d, atoms_.clipboard) == win_;
    if (connection_lost(d)) return std::unexpected(PlatformError::failed("X display connection lost"));
    if (!ours) {
      std::lock_guard lk(mu_);
      owned_.reset();
      return std::unexpected(PlatformError::failed("another program holds the X clipboard"));
    }
    // The server sent the owner-change notice of our own write before the
    // owner query's reply, so it is queued now: counted before we return, the
    // change count already includes our write.
    XEvent ev;
    while (xfixes_event_ >= 0 && XCheckTypedEvent(d, xfixes_event_, &ev)) changes_.fetch_add(1);
    return {};
  }

  void handle(XEvent& ev) {
    if (xfixes_event_ >= 0 && ev.type == xfixes_event_) {
      changes_.fetch_add(1);
      return;
    }
    switch (ev.type) {
      case SelectionRequest:
        answer(ev.xselectionrequest);
        break;
      case SelectionClear: {
        const auto& c = ev.xselectionclear;
        // Only the loss of CLIPBOARD by our own window matters here.
        if (c.selection != atoms_.clipboard || c.window != win_) break;
        std::lock_guard lk(mu_);
        // A clear that predates our latest taking of the selection is stale.
        if (c.time == CurrentTime || acquired_ == CurrentTime || !time_before(c.time, acquired_)) owned_.reset();
        break;
      }
      case PropertyNotify:
        // Our own writes to a requestor's window are reported too, as PropertyNewValue; only a
        // deletion asks for more.
        if (ev.xproperty.state == PropertyDelete) continue_transfer(ev.xproperty.window, ev.xproperty.atom);
        break;
      default:
        break;
    }
  }

  // X server times are 32-bit milliseconds that wrap around.
  static bool time_before(Time a, Time b) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a - b)) < 0; }

  void answer(const XSelectionRequestEvent& req) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = req.display;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    // The reply starts out as a refusal and names a property only after the data was written. It
    // is sent either way, since the requestor is waiting for it.
    reply.xselection.property = None;
    reply.xselection.time = req.time;

    std::shared_ptr<const OwnedContent> content;
    Time acquired = CurrentTime;
    {
      // The lock covers just the copy: serve() takes mu_ again for TIMESTAMP, and a std::mutex
      // locked twice by one thread would deadlock.
      std::lock_guard lk(mu_);
      content = owned_;
      acquired = acquired_;
    }
    // A request dated before we took the selection was meant for the previous owner. The
    // comparison survives the wrap: with acquired at 0xFFFFFFF0 and a request at 0x10 the 32-bit
    // difference is +32, so the request is in time.
    const bool in_time = req.time == CurrentTime || !time_before(req.time, acquired);
    if (content && req.selection == atoms_.clipboard && in_time) {
      // Obsolete requestors name no property: the target serves as one.
      const Atom property = req.property == None ? req.target : req.property;
      // MULTIPLE reads its list from the property, so the fallback to the target's name does not
      // apply to it.
      const bool ok = req.target == atoms_.multiple
                          ? (req.property != None && serve_multiple(req.requestor, property, *content))
                          : serve(req.requestor, req.target, property, *content);
      if (ok) reply.xselection.property = property;
    }
    // Sent after the property was written, so the requestor finds the data, or the INCR notice,
    // when this arrives.
    XSendEvent(dpy_.get(), req.requestor, False, NoEventMask, &reply);
  }

  // Writes the data of `target` into `property` of `requestor`; false when we
  // do not offer the target.
  bool serve(Window requestor, Atom target, Atom property, const OwnedContent& content) {
    Display* d = dpy_.get();
    if (target == atoms_.targets) {
      // Xlib takes format 32 data as an array of long, even where long has 64 bits. These three
      // targets are answered by the code here and so are not part of the content.
      std::vector<long> list = {static_cast<long>(atoms_.targets), static_cast<long>(atoms_.multiple),
                                static_cast<long>(atoms_.timestamp)};
      for (const auto& t : content.targets) list.push_back(static_cast<long>(t.first));
      XChangeProperty(d, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
      return true;
    }
    if (target == atoms_.timestamp) {
      long t = 0;
      {
        std::lock_guard lk(mu_);
        t = static_cast<long>(acquired_);
      }
      XChangeProperty(d, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&t), 1);
      return true;
    }
    // If a target is listed twice, the first entry is served.
    const auto it =
        std::find_if(content.targets.begin(), content.targets.end(), [&](const auto& t) { return t.first == target; });
    if (it == content.targets.end()) return false;
    const auto& data = it->second;
    // Data of exactly chunk_ bytes still goes out in one request.
    if (data->size() <= chunk_) {
      XChangeProperty(d, requestor, property, target, 8, PropModeReplace, data->data(), static_cast<int>(data->size()));
      return true;
    }
    // INCR: the requestor deletes the property to ask for each next piece, so
    // its property changes must reach us before the first one.
    std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    XSelectInput(d, requestor, PropertyChangeMask);
    // The INCR value is a lower bound of the size by convention, so capping it at 2^31 - 1 stays
    // correct for larger data.
    const long size = static_cast<long>(std::min<std::size_t>(data->size(), 0x7FFFFFFF));
    XChangeProperty(d, requestor, property, atoms_.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    // Nothing has been sent yet, hence offset 0: the first piece follows when the requestor
    // deletes the INCR property.
    transfers_.push_back(Transfer{requestor, property, target, data, 0, Clock::now()});
    return true;
  }

  // MULTIPLE: the property holds (target, property) pairs; each target we
  // cannot convert is replaced by None.
  bool serve_multiple(Window requestor, Atom property, const OwnedContent& content) {
    Display* d = dpy_.get();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    // The length counts units of 4 bytes, so 0x10000 reads up to 65536 atoms, or 32768 pairs.
    if (XGetWindowProperty(d, requestor, property, 0, 0x10000, False, AnyPropertyType, &type, &format, &count, &after,
                           &raw) != Success) {
      return false;
    }
    std::vector<long> pairs;
    if (raw && format == 32) {
      const auto* longs = reinterpret_cast<const long*>(raw);
      pairs.assign(longs, longs + count);
    }
    if (raw) XFree(raw);
    if (format != 32 || pairs.size() < 2) return false;
    // An odd atom at the end has no partner and is left alone: with five entries the pairs start
    // at 0 and 2, and entry 4 stays as it was.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      const Atom t = static_cast<Atom>(pairs[i]);
      const Atom p = static_cast<Atom>(pairs[i + 1]);
      // A MULTIPLE inside a MULTIPLE is refused, and so is a pair without a property to write to.
      // A large target may start its own INCR transfer here.
      if (t == atoms_.multiple || p == None || !serve(requestor, t, p, content)) pairs[i] = None;
    }
    // The list goes back after the targets were tried, so that it shows the requestor which of
    // them failed.
    XChangeProperty(d, requestor, property, atoms_.atom_pair, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    return true;
  }

  // The requestor took the last piece (deleted the property): the next piece,
  // or the empty one that ends the transfer.
  void continue_transfer(Window requestor, Atom property) {
    const auto it = std::find_if(transfers_.begin(), transfers_.end(),
                                 [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    // Deletions that belong to no open transfer end here, among them that of the empty last piece,
    // whose transfer is already gone.
    if (it == transfers_.end()) return;
    Display* d = dpy_.get();
    // With chunk_ at 261116, data of 600000 bytes goes out as 261116, 261116, 77768 and finally 0
    // bytes, one piece per deletion.
    const std::size_t n = std::min(chunk_, it->data->size() - it->offset);
    XChangeProperty(d, requestor, property, it->type, 8, PropModeReplace, it->data->data() + it->offset,
                    static_cast<int>(n));
    it->offset += n;
    it->last = Clock::now();
    if (n == 0) finish(it);
  }

  void finish(std::vector<Transfer>::iterator it) {
    // Copied first, because the erase invalidates the iterator.
    const Window requestor = it->requestor;
    transfers_.erase(it);
    // The event mask belongs to the window, not to a transfer: clearing it while another transfer
    // to the same window runs would hide the deletions that one waits for.
    const bool more =
        std::any_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) { return t.requestor == requestor; });
    if (!more) XSelectInput(dpy_.get(), requestor, NoEventMask);
  }

  void expire_transfers() {
    const auto now = Clock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      if (now - it->last > INCR_IDLE_LIMIT) {
        finish(it);
        // finish() erases from the vector and invalidates the iterator, so the scan starts again.
        // It ends because each restart follows a removal.
        it = transfers_.begin();
      } else {
        ++it;
      }
    }
  }

  DisplayPtr dpy_;
  ClipAtoms atoms_;
  Window root_ = None;
  Window win_ = None;
  int xfixes_event_ = -1;
  std::size_t chunk_ = INCR_CHUNK_MAX;
  // Written by the clipboard thread and read by callers without mu_, hence atomic, like the flags
  // below.
  std::atomic<std::uint64_t> changes_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
  ThreadCalls calls_{COMMAND_TIMEOUT, "the X clipboard thread did not answer", "X display connection lost"};
  std::thread thread_;
  std::vector<Transfer> transfers_;  // the thread's own

  mutable std::mutex mu_;  // guards the fields below
  std::shared_ptr<const OwnedContent> owned_;
  // CurrentTime until the selection is first claimed.
  Time acquired_ = CurrentTime;
};

ClipboardOwner::ClipboardOwner(std::unique_ptr<Worker> w) : worker_(std::move(w)) {}
// Defined here, where Worker is complete, because unique_ptr needs the full type to delete it.
ClipboardOwner::~ClipboardOwner() = default;

PlatformResult<std::unique_ptr<ClipboardOwner>> ClipboardOwner::start(const std::string& display_name) {
  auto dpy = open_display(display_name);
  if (!dpy) return std::unexpected(dpy.error());
  auto worker = std::make_unique<Worker>(std::move(*dpy));
  // On failure the worker's destructor cleans up whatever start() had set up by then.
  if (auto started = worker->start(); !started) return std::unexpected(started.error());
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<ClipboardOwner>(new ClipboardOwner(std::move(worker)));
}

PlatformResult<void> ClipboardOwner::own(std::shared_ptr<const OwnedContent> content) {
  return worker_->own(std::move(content));
}
std::shared_ptr<const OwnedContent> ClipboardOwner::owned() const { return worker_->owned(); }
Window ClipboardOwner::window() const { return worker_->window(); }
std::optional<std::uint64_t> ClipboardOwner::changes() const { return worker_->changes(); }
bool ClipboardOwner::lost() const { return worker_->lost(); }

}  // namespace corvane::x11
