// The fields of every record on the wire, in wire order. The encoder and the decoder
// both walk these lists, so the two directions cannot drift apart. Internal to corvane_proto.
#pragma once

#include <tuple>

#include "corvane/proto/message.hpp"

namespace corvane::wire {

// Left undefined on purpose of the requires clauses in encoder and decoder: a type without a
// specialization does not satisfy them, so the record overload is not considered for it.
template <class T>
struct Layout;  // static constexpr std::tuple of member pointers: `fields`

// R stands for the record type inside each specialization, so the lists below can name members
// briefly. Swapping two entries changes the bytes sent. Both directions would still agree with
// each other, so a round trip alone does not reveal it; a comparison with fixed bytes does.
#define CORVANE_WIRE_LAYOUT(T, ...)                              \
  template <>                                                    \
  struct Layout<T> {                                             \
    using R = T;                                                 \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  }

CORVANE_WIRE_LAYOUT(Rect, &R::x, &R::y, &R::w, &R::h);
CORVANE_WIRE_LAYOUT(Monitor, &R::name, &R::bounds, &R::primary);
CORVANE_WIRE_LAYOUT(Modifiers, &R::shift, &R::ctrl, &R::alt, &R::gui, &R::caps_lock, &R::num_lock);
CORVANE_WIRE_LAYOUT(ClipText, &R::text);
CORVANE_WIRE_LAYOUT(ClipHtml, &R::html, &R::text);
CORVANE_WIRE_LAYOUT(ClipImage, &R::png);

CORVANE_WIRE_LAYOUT(msg::Hello, &R::version, &R::name, &R::os, &R::monitors);
CORVANE_WIRE_LAYOUT(msg::Welcome, &R::version, &R::name);
CORVANE_WIRE_LAYOUT(msg::ScreensChanged, &R::monitors);
// An empty list makes an empty tuple, so the body is the kind byte alone.
CORVANE_WIRE_LAYOUT(msg::Heartbeat);
CORVANE_WIRE_LAYOUT(msg::Bye, &R::reason);
CORVANE_WIRE_LAYOUT(msg::Enter, &R::x, &R::y, &R::modifiers, &R::seq);
CORVANE_WIRE_LAYOUT(msg::Leave, &R::seq);
CORVANE_WIRE_LAYOUT(msg::Lock, &R::locked);
CORVANE_WIRE_LAYOUT(msg::MouseMove, &R::x, &R::y);
CORVANE_WIRE_LAYOUT(msg::MouseDelta, &R::dx, &R::dy);
CORVANE_WIRE_LAYOUT(msg::MouseButton, &R::button, &R::pressed);
CORVANE_WIRE_LAYOUT(msg::Wheel, &R::dx, &R::dy);
// Modifiers is a nested record and adds its six bool bytes in place, without a length or marker.
CORVANE_WIRE_LAYOUT(msg::Key, &R::code, &R::pressed, &R::repeat, &R::modifiers);
CORVANE_WIRE_LAYOUT(msg::ClipboardUpdate, &R::seq, &R::content);
CORVANE_WIRE_LAYOUT(msg::FileOffer, &R::id, &R::name, &R::size, &R::to);
CORVANE_WIRE_LAYOUT(msg::FileAccept, &R::id);
CORVANE_WIRE_LAYOUT(msg::FileReject, &R::id, &R::reason);
CORVANE_WIRE_LAYOUT(msg::FileChunk, &R::id, &R::offset, &R::data);
// A fixed-size array, so its bytes follow id without a count.
CORVANE_WIRE_LAYOUT(msg::FileEnd, &R::id, &R::sha256);
CORVANE_WIRE_LAYOUT(msg::FileCancel, &R::id, &R::reason);

#undef CORVANE_WIRE_LAYOUT

}  // namespace corvane::wire
