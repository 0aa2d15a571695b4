/*
 * Fetches clipboard data by asking its owner to write it into a property of a hidden window, then
 * reading that property whole or piece by piece. All of it runs on the caller's thread: convert()
 * sends the request and wait_event() takes events until the answer comes, then read_property()
 * chooses between a direct read and read_incremental(). A single deadline set in convert() bounds
 * the whole course. Wherever events leave the queue, owner-change notices among them are counted,
 * so waiting for data loses none.
 */
#include "x11/x11_clipboard_reader.hpp"

#include <poll.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>

namespace corvane::x11 {

namespace {

using Clock = std::chrono::steady_clock;

bool wait_readable(int fd, Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) > 0;
}

PlatformError lost_error() { return PlatformError::failed("X display connection lost"); }

// Owners answer within a step; a whole transfer gets more, never beyond the deadline.
Clock::time_point step_end(Clock::time_point deadline) { return std::min(Clock::now() + READ_STEP_LIMIT, deadline); }

}  // namespace

PlatformResult<SelectionReader> SelectionReader::open(const std::string& display_name) {
  auto dpy = open_display(display_name);
  if (!dpy) return std::unexpected(dpy.error());
  const ClipAtoms atoms = ClipAtoms::intern(dpy->get());
  SelectionReader reader(std::move(*dpy), atoms);
  reader.make_window();
  Display* d = reader.display();
  int event_base = 0, error_base = 0;
  if (XFixesQueryExtension(d, &event_base, &error_base)) {
    reader.xfixes_event_ = event_base + XFixesSelectionNotify;
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), atoms.clipboard,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  // Brings in the errors of the setup requests. A lost connection fails the opening; another X
  // error is taken below and does not.
  XSync(reader.display(), False);
  if (reader.lost()) return std::unexpected(lost_error());
  take_error(reader.display());
  return reader;
}

void SelectionReader::make_window() {
  Display* d = dpy_.get();
  // The old window takes its properties with it, and answers still addressed to its id no longer
  // match the new one.
  if (win_ != None) XDestroyWindow(d, win_);
  XSetWindowAttributes attrs{};
  // Without this mask the window would get no PropertyNotify, and incremental reads would wait in
  // vain for their pieces.
  attrs.event_mask = PropertyChangeMask;
  win_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                       CWEventMask, &attrs);
  XFlush(d);
}

// For cases where the owner may still send something. The caller only passes the error on; the
// reader has a fresh window and can be used again.
PlatformError SelectionReader::abandon(std::string why) {
  make_window();
  return PlatformError::failed(std::move(why));
}

// XNextEvent() blocks on an empty queue, so callers check XPending() first.
void SelectionReader::next_event(XEvent& ev) {
  XNextEvent(dpy_.get(), &ev);
  if (xfixes_event_ >= 0 && ev.type == xfixes_event_) ++changes_;
}

PlatformResult<Window> SelectionReader::owner() {
  Display* d = dpy_.get();
  const Window w = XGetSelectionOwner(d, atoms_.clipboard);
  // After a broken connection the returned window means nothing, so this comes before any use of
  // it.
  if (lost()) return std::unexpected(lost_error());
  XEvent ev;
  while (xfixes_event_ >= 0 && XCheckTypedEvent(d, xfixes_event_, &ev)) ++changes_;
  return w;
}

std::optional<std::uint64_t> SelectionReader::owner_changes() const {
  // Nothing rather than 0, so that a missing signal is not mistaken for an unchanged owner.
  if (xfixes_event_ < 0) return std::nullopt;
  return changes_;
}

// Events that do not match are dropped after counting; on success `out` holds the one that did. A
// timeout replaces win_, so a copy of the old window id must not be used after an error.
template <typename Match>
PlatformResult<void> SelectionReader::wait_event(Clock::time_point until, Match match, XEvent& out) {
  Display* d = dpy_.get();
  for (;;) {
    // Events already in Xlib's queue do not make the socket readable, so they are used up before
    // waiting on it.
    while (!lost() && XPending(d) > 0) {
      next_event(out);
      if (match(out)) return {};
    }
    if (lost()) return std::unexpected(lost_error());
    if (!wait_readable(ConnectionNumber(d), until)) {
      return std::unexpected(abandon("the clipboard's owner did not answer in time"));
    }
  }
}

PlatformResult<std::optional<SelectionData>> SelectionReader::convert(Atom target, std::size_t max_bytes) {
  max_bytes = std::min(max_bytes, READ_MAX_BYTES);
  Display* d = dpy_.get();
  const auto deadline = Clock::now() + READ_TOTAL_LIMIT;
  // Whatever earlier, abandoned requests left in the queue is of no use now.
  XEvent ev;
  while (!lost() && XPending(d) > 0) next_event(ev);
  // Clears what an earlier conversion may have left, so that it cannot be read as this answer.
  XDeleteProperty(d, win_, atoms_.transfer);
  XConvertSelection(d, atoms_.clipboard, target, atoms_.transfer, win_, CurrentTime);
  XFlush(d);
  const Window win = win_;
  const Atom clipboard = atoms_.clipboard;
  auto got = wait_event(
      step_end(deadline),
      [&](const XEvent& e) {
        // Requestor, selection and target must all fit, so a notice for a different request is
        // passed over.
        return e.type == SelectionNotify && e.xselection.requestor == win && e.xselection.selection == clipboard &&
               e.xselection.target == target;
      },
      ev);
  if (!got) return std::unexpected(got.error());
  // The owner cannot supply this target: an empty result, not an error.
  if (ev.xselection.property == None) return std::optional<SelectionData>{};
  return read_property(deadline, max_bytes);
}

PlatformResult<std::optional<SelectionData>> SelectionReader::read_property(Clock::time_point deadline,
                                                                            std::size_t max_bytes) {
  Display* d = dpy_.get();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  // A read of length 0 moves no data but reports the type and, in `after`, the full size in bytes,
  // so the limit is checked before anything is fetched.
  if (XGetWindowProperty(d, win_, atoms_.transfer, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                         &raw) != Success) {
    if (lost()) return std::unexpected(lost_error());
    return std::optional<SelectionData>{};
  }
  if (raw) XFree(raw);
  if (type == None) return std::optional<SelectionData>{};  // the owner claimed success but wrote nothing
  if (type == atoms_.incr) {
    // The announced size is a lower bound of what is to come.
    raw = nullptr;
    // Reads the announced size without deleting the property, since the deletion is the owner's
    // signal to start. If the size cannot be read the transfer still goes ahead, and
    // read_incremental() applies the limit.
    if (XGetWindowProperty(d, win_, atoms_.transfer, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &raw) == Success &&
        raw && format == 32 && count == 1) {
      const unsigned long announced = static_cast<unsigned long>(*reinterpret_cast<const long*>(raw));
      XFree(raw);
      if (announced > max_bytes) {
        // Refused before the first piece: the owner is left with a transfer nobody takes.
        XDeleteProperty(d, win_, atoms_.transfer);
        return std::unexpected(abandon(TOO_LARGE));
      }
    } else if (raw) {
      XFree(raw);
    }
    auto data = read_incremental(deadline, max_bytes);
    if (!data) return std::unexpected(data.error());
    return std::optional<SelectionData>(std::move(*data));
  }
  // The owner has already written everything and nothing late can follow, so the window is kept,
  // unlike in the INCR case.
  if (after > max_bytes) {
    XDeleteProperty(d, win_, atoms_.transfer);
    return std::unexpected(PlatformError::failed(TOO_LARGE));
  }
  raw = nullptr;
  // Lengths count units of 4 bytes, rounded up: 10 bytes need (10 + 3) / 4 = 3 units. True deletes
  // the property once it is read to its end.
  if (XGetWindowProperty(d, win_, atoms_.transfer, 0, static_cast<long>((after + 3) / 4), True, AnyPropertyType, &type,
                         &format, &count, &after, &raw) != Success) {
    if (lost()) return std::unexpected(lost_error());
    return std::optional<SelectionData>{};
  }
  SelectionData data{type, format, {}, {}};
  // Xlib returns format 32 items as long, whatever the width of long, so they are copied one by
  // one as values and not as bytes.
  if (raw && format == 32) {
    const auto* longs = reinterpret_cast<const long*>(raw);
    for (unsigned long i = 0; i < count; ++i) data.values.push_back(static_cast<unsigned long>(longs[i]));
  } else if (raw) {
    // In format 16 each item has 2 bytes, so a count of 5 gives 10 bytes.
    const std::size_t size = count * static_cast<std::size_t>(format / 8);
    data.bytes.assign(raw, raw + size);
  }
  if (raw) XFree(raw);
  return std::optional<SelectionData>(std::move(data));
}

PlatformResult<SelectionData> SelectionReader::read_incremental(Clock::time_point deadline, std::size_t max_bytes) {
  Display* d = dpy_.get();
  // Deleting the INCR property asks the owner for the first piece.
  XDeleteProperty(d, win_, atoms_.transfer);
  XFlush(d);
  SelectionData data;
  const Window win = win_;
  const Atom transfer = atoms_.transfer;
  for (;;) {
    XEvent ev;
    // Each piece gets a new step limit, but step_end() keeps them all within the one deadline.
    auto got = wait_event(
        step_end(deadline),
        [&](const XEvent& e) {
          // Our own deletions are reported as well, as PropertyDelete, and must not pass for a
          // piece.
          return e.type == PropertyNotify && e.xproperty.window == win && e.xproperty.atom == transfer &&
                 e.xproperty.state == PropertyNewValue;
        },
        ev);
    if (!got) return std::unexpected(got.error());
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    // Cannot wrap below zero, because a piece larger than the room left ends the transfer.
    const std::size_t room = max_bytes - data.bytes.size();
    // Asks for slightly more than the room so that an excess shows. With 10 bytes of room it reads
    // up to 3 units: a 12-byte piece arrives whole and fails on its size, a 13-byte piece leaves 1
    // in `after`.
    if (XGetWindowProperty(d, win_, atoms_.transfer, 0, static_cast<long>(room / 4 + 1), True, AnyPropertyType, &type,
                           &format, &count, &after, &raw) != Success) {
      if (lost()) return std::unexpected(lost_error());
      return std::unexpected(abandon("the clipboard's owner broke off the transfer"));
    }
    const std::size_t size = raw && format != 0 ? count * static_cast<std::size_t>(format / 8) : 0;
    if (after > 0 || size > room) {
      if (raw) XFree(raw);
      return std::unexpected(abandon(TOO_LARGE));
    }
    if (raw) {
      data.bytes.insert(data.bytes.end(), raw, raw + size);
      XFree(raw);
    }
    if (size == 0) return data;  // the empty piece ends the transfer
    // Set after the end check, so the empty last piece does not replace the type and format of the
    // data. A transfer without data keeps None and 0.
    data.type = type;
    data.format = format;
  }
}

}  // namespace corvane::x11
