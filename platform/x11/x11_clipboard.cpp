#include "x11/x11_clipboard.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <span>

#include "x11/x11_clipboard_text.hpp"

namespace corvane {

namespace {

using x11::Bytes;

// What the list of targets and the secret hint may take: they are short.
constexpr std::size_t OFFER_MAX_BYTES = 1u << 20;

std::shared_ptr<const Bytes> bytes_of(std::string_view s) { return std::make_shared<const Bytes>(s.begin(), s.end()); }

bool lists(const std::vector<Atom>& targets, Atom a) {
  return std::find(targets.begin(), targets.end(), a) != targets.end();
}

}  // namespace

X11Clipboard::X11Clipboard(std::string display_name, std::chrono::milliseconds stalled_retry)
    : display_name_(std::move(display_name)), stalled_retry_(stalled_retry) {}
X11Clipboard::~X11Clipboard() = default;

PlatformResult<void> X11Clipboard::connect() {
  if (owner_ && !owner_->lost() && reader_ && !reader_->lost()) return {};
  if (owner_) change_base_ += owner_->changes().value_or(0) + 1;
  owner_.reset();
  reader_.reset();
  cached_.reset();
  auto reader = x11::SelectionReader::open(display_name_);
  if (!reader) return std::unexpected(reader.error());
  auto owner = x11::ClipboardOwner::start(display_name_);
  if (!owner) return std::unexpected(owner.error());
  reader_.emplace(std::move(*reader));
  owner_ = std::move(*owner);
  return {};
}

void X11Clipboard::limit_reads(std::uint64_t max_bytes) {
  std::lock_guard lk(mu_);
  read_limit_ = static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, x11::READ_MAX_BYTES));
}

std::optional<std::uint64_t> X11Clipboard::change_count() {
  std::lock_guard lk(mu_);
  if (!connect()) return std::nullopt;
  const auto changes = owner_->changes();
  if (!changes) return std::nullopt;
  return change_base_ + *changes;
}

PlatformResult<X11Clipboard::Source> X11Clipboard::source() {
  if (auto c = connect(); !c) return std::unexpected(c.error());
  auto own = owner_->owned();
  auto current = reader_->owner();
  if (!current) return std::unexpected(current.error());
  if (*current == None) return Source{};
  if (own && *current == owner_->window()) return Source{std::move(own), std::nullopt};
  if (*current == owner_->window()) return Source{};  // our selection, given up a moment ago

  // The text read and the image read of one round share one look at the offer.
  // The reader's own count of owner changes, current as of the owner query,
  // tells a new owner from the last one (window ids are reused).
  const auto changes = reader_->owner_changes();
  const bool same = cached_ && changes && cached_->changes == *changes && cached_->owner == *current;
  if (same && !cached_->offer && std::chrono::steady_clock::now() - cached_->at < cached_->retry)
    return std::unexpected(cached_->offer.error());
  if (!same || !cached_->offer) {
    const auto last_retry = same ? cached_->retry : std::chrono::milliseconds{0};
    cached_.reset();
    auto offer = fetch_offer(*current);
    if (!changes) {
      if (!offer) return std::unexpected(offer.error());
      return Source{nullptr, std::move(*offer)};
    }
    cached_.emplace(Look{*current, *changes, std::move(offer), std::chrono::steady_clock::now(), last_retry, false});
    if (!cached_->offer) cached_->retry = next_retry(last_retry);
  }
  if (!cached_->offer) return std::unexpected(cached_->offer.error());
  return Source{nullptr, *cached_->offer};
}

std::chrono::milliseconds X11Clipboard::next_retry(std::chrono::milliseconds last) const {
  if (last.count() == 0) return stalled_retry_;
  return std::min(2 * last, std::max<std::chrono::milliseconds>(STALLED_RETRY_MOST, stalled_retry_));
}

PlatformResult<std::optional<x11::SelectionData>> X11Clipboard::convert(Atom target) {
  auto data = reader_->convert(target, read_limit_);
  if (!data && data.error().text != x11::TOO_LARGE && cached_ && !reader_->lost()) {
    cached_->offer = std::unexpected(data.error());
    cached_->at = std::chrono::steady_clock::now();
    cached_->retry = next_retry(cached_->retry);
  }
  return data;
}

PlatformResult<X11Clipboard::Offer> X11Clipboard::fetch_offer(Window owner) {
  const auto& atoms = reader_->atoms();
  Offer offer{owner, std::nullopt, false};
  auto targets = reader_->convert(atoms.targets, OFFER_MAX_BYTES);
  if (!targets) return std::unexpected(targets.error());
  if (*targets && (*targets)->format == 32) {
    offer.targets.emplace();
    for (const unsigned long v : (*targets)->values) offer.targets->push_back(static_cast<Atom>(v));
  }
  if (offer.targets && lists(*offer.targets, atoms.secret_hint)) {
    auto hint = reader_->convert(atoms.secret_hint, OFFER_MAX_BYTES);
    if (!hint) return std::unexpected(hint.error());
    if (*hint) {
      const auto& b = (*hint)->bytes;
      offer.secret = std::string_view(reinterpret_cast<const char*>(b.data()), b.size()) == x11::SECRET_HINT_VALUE;
    }
  }
  return offer;
}

PlatformResult<std::optional<std::string>> X11Clipboard::read_text() {
  std::lock_guard lk(mu_);
  auto src = source();
  if (!src) return std::unexpected(src.error());
  if (src->own) return src->own->text;
  if (!src->other || src->other->secret) return std::optional<std::string>{};

  const auto& atoms = reader_->atoms();
  std::vector<Atom> order = {atoms.utf8_string, atoms.text_plain_utf8, atoms.string};
  if (src->other->targets) {
    std::erase_if(order, [&](Atom a) { return !lists(*src->other->targets, a); });
  } else {
    order = {atoms.utf8_string, atoms.string};  // an owner that does not list its targets
  }
  for (const Atom target : order) {
    auto data = convert(target);
    if (!data && data.error().text == x11::TOO_LARGE) {
      // Nothing of it can be shared, and the image is not taken in its place.
      if (cached_) cached_->text_too_large = true;
      return std::optional<std::string>{};
    }
    if (!data) return std::unexpected(data.error());
    if (!*data || (*data)->format != 8) continue;
    std::string text((*data)->bytes.begin(), (*data)->bytes.end());
    if (target == atoms.string) text = x11::latin1_to_utf8(text);
    return std::optional<std::string>(std::move(text));
  }
  return std::optional<std::string>{};
}

PlatformResult<std::optional<RgbaImage>> X11Clipboard::read_image() {
  std::lock_guard lk(mu_);
  auto src = source();
  if (!src) return std::unexpected(src.error());
  if (src->own) return src->own->image;
  if (!src->other || src->other->secret) return std::optional<RgbaImage>{};

  const auto& atoms = reader_->atoms();
  if (src->other->targets && !lists(*src->other->targets, atoms.image_png)) return std::optional<RgbaImage>{};
  if (cached_ && cached_->text_too_large) return std::optional<RgbaImage>{};
  auto data = convert(atoms.image_png);
  if (!data && data.error().text == x11::TOO_LARGE) return std::optional<RgbaImage>{};
  if (!data) return std::unexpected(data.error());
  if (!*data || (*data)->format != 8) return std::optional<RgbaImage>{};
  auto image = decode_png_rgba8(std::span<const std::uint8_t>((*data)->bytes));
  if (!image) return std::optional<RgbaImage>{};
  return std::optional<RgbaImage>(std::move(*image));
}

PlatformResult<void> X11Clipboard::own(x11::OwnedContent content) {
  if (auto c = connect(); !c) return std::unexpected(c.error());
  return owner_->own(std::make_shared<const x11::OwnedContent>(std::move(content)));
}

PlatformResult<void> X11Clipboard::write_text(std::string_view text) {
  std::lock_guard lk(mu_);
  if (auto c = connect(); !c) return std::unexpected(c.error());
  const auto& atoms = reader_->atoms();
  auto utf8 = bytes_of(text);
  x11::OwnedContent content;
  content.targets = {
      {atoms.utf8_string, utf8}, {atoms.text_plain_utf8, utf8}, {atoms.string, bytes_of(x11::utf8_to_latin1(text))}};
  content.text = std::string(text);
  return own(std::move(content));
}

PlatformResult<void> X11Clipboard::write_html(std::string_view html, std::string_view text) {
  std::lock_guard lk(mu_);
  if (auto c = connect(); !c) return std::unexpected(c.error());
  const auto& atoms = reader_->atoms();
  auto utf8 = bytes_of(text);
  x11::OwnedContent content;
  content.targets = {{atoms.text_html, bytes_of(html)},
                     {atoms.utf8_string, utf8},
                     {atoms.text_plain_utf8, utf8},
                     {atoms.string, bytes_of(x11::utf8_to_latin1(text))}};
  content.text = std::string(text);
  return own(std::move(content));
}

PlatformResult<void> X11Clipboard::write_image(const RgbaImage& image) {
  auto png = encode_png(image);
  if (!png) return std::unexpected(PlatformError::failed("cannot encode the image: " + png.error()));
  std::lock_guard lk(mu_);
  if (auto c = connect(); !c) return std::unexpected(c.error());
  x11::OwnedContent content;
  content.targets = {{reader_->atoms().image_png, std::make_shared<const Bytes>(std::move(*png))}};
  content.image = image;
  return own(std::move(content));
}

std::unique_ptr<LocalClipboard> make_local_clipboard() { return std::make_unique<X11Clipboard>(); }

}  // namespace corvane
