// parse_config: TOML text -> Config. toml++ parses the text; the mapping below
// walks the tables in document order and reports the first value that does not
// fit, with the messages and spans that users of the settings program know.
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/core/config.hpp"
#include "corvane/core/value_text.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane {
namespace {

// A place in the document: 1-based line and 1-based column in characters.
struct Pos {
  std::size_t line = 1;
  std::size_t column = 1;
  friend bool operator<(const Pos& a, const Pos& b) { return a.line != b.line ? a.line < b.line : a.column < b.column; }
};

// A stretch of the document; `end` is one past its last character.
struct Span {
  Pos begin;
  Pos end;
};

Pos pos_of(const toml::source_position& p) { return {p.line, p.column}; }
Span span_of(const toml::source_region& r) { return {pos_of(r.begin), pos_of(r.end)}; }

struct Failure {
  std::string message;
  Span span;
};

template <class T>
using Read = std::expected<T, Failure>;
using Status = std::optional<Failure>;

// One value as the mapping sees it: the node and the span its errors point at.
struct Val {
  const toml::node* node;
  Span span;
};

// ---- spans ------------------------------------------------------------------

// A table that is written under its own header or inline has a span of its own;
// one that exists only as the prefix of a longer header or a dotted key is shown
// by its key. toml++ gives such a table the region of the header that made it,
// which is also where one of its children begins.
bool has_own_span(const toml::table& t) {
  if (t.is_inline()) return true;
  const Pos begin = pos_of(t.source().begin);
  for (auto&& [k, child] : t) {
    const bool nested = child.is_array() || (child.is_table() && !child.as_table()->is_inline());
    if (nested) {
      const Pos cb = pos_of(child.source().begin);
      if (!(cb < begin) && !(begin < cb)) return false;
    }
  }
  return true;
}

// Whether errors about a table entry's value point at its key: a table without
// a span of its own, or an array of tables (its first header comes before the key).
bool shown_by_key(const toml::key& k, const toml::node& n) {
  if (const auto* t = n.as_table()) return !has_own_span(*t);
  return n.is_array() && pos_of(n.source().begin) < pos_of(k.source().begin);
}

Val entry_val(const toml::key& k, const toml::node& n) {
  return {&n, span_of(shown_by_key(k, n) ? k.source() : n.source())};
}

Val element_val(const toml::node& n) { return {&n, span_of(n.source())}; }

// The entries of a table in the order the document wrote them.
std::vector<std::pair<const toml::key*, const toml::node*>> in_document_order(const toml::table& t) {
  std::vector<std::pair<const toml::key*, const toml::node*>> out;
  out.reserve(t.size());
  for (auto&& [k, v] : t) out.emplace_back(&k, &v);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return pos_of(a.first->source().begin) < pos_of(b.first->source().begin);
  });
  return out;
}

// ---- messages ---------------------------------------------------------------

bool is_datetime(const toml::node& n) { return n.is_date() || n.is_time() || n.is_date_time(); }

// The value found, as "invalid type" and "invalid value" show it.
std::string describe(const toml::node& n) {
  if (const auto* s = n.as_string()) return "string " + debug_quoted(s->get());
  if (const auto* i = n.as_integer()) return "integer `" + std::to_string(i->get()) + "`";
  if (const auto* f = n.as_floating_point()) return "floating point `" + float_text(f->get()) + "`";
  if (const auto* b = n.as_boolean()) return std::string("boolean `") + (b->get() ? "true" : "false") + "`";
  if (n.is_array()) return "sequence";
  return "map";  // tables and date-time values
}

std::string_view kind_name(const toml::node& n) {
  if (n.is_string()) return "string";
  if (n.is_integer()) return "integer";
  if (n.is_floating_point()) return "float";
  if (n.is_boolean()) return "boolean";
  if (n.is_array()) return "array";
  if (n.is_table()) return "table";
  return "datetime";
}

Failure fail(std::string message, const Span& span) { return {std::move(message), span}; }

Failure invalid_type(const Val& v, std::string_view expected) {
  return fail("invalid type: " + describe(*v.node) + ", expected " + std::string(expected), v.span);
}

// ---- scalar readers -----------------------------------------------------------

Read<std::string> read_text(const Val& v, std::string_view expected) {
  if (const auto* s = v.node->as_string()) return s->get();
  return std::unexpected(invalid_type(v, expected));
}

Read<std::string> read_string(const Val& v) { return read_text(v, "a string"); }

Read<bool> read_bool(const Val& v) {
  if (const auto* b = v.node->as_boolean()) return b->get();
  return std::unexpected(invalid_type(v, "a boolean"));
}

template <class I>
Read<I> read_int(const Val& v, std::string_view expected) {
  const auto* i = v.node->as_integer();
  if (i == nullptr) return std::unexpected(invalid_type(v, expected));
  const std::int64_t x = i->get();
  if (!std::in_range<I>(x)) {
    return std::unexpected(fail("invalid value: " + describe(*v.node) + ", expected " + std::string(expected), v.span));
  }
  return static_cast<I>(x);
}

std::optional<Edge> edge_named(std::string_view s) {
  for (Edge e : {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom}) {
    if (edge_name(e) == s) return e;
  }
  return std::nullopt;
}

Failure unknown_edge(std::string_view found, const Span& span) {
  return fail("unknown variant `" + std::string(found) + "`, expected one of `left`, `right`, `top`, `bottom`", span);
}

// An edge is its name as a string, or a table with the name as its only key and
// an empty table or array as the value.
Read<Edge> parse_edge(const Val& v) {
  if (const auto* s = v.node->as_string()) {
    if (auto e = edge_named(s->get())) return *e;
    return std::unexpected(unknown_edge(s->get(), v.span));
  }
  const auto* t = v.node->as_table();
  if (t == nullptr) return std::unexpected(fail("wanted string or table", v.span));
  if (t->empty()) return std::unexpected(fail("wanted exactly 1 element, found 0 elements", v.span));
  if (t->size() > 1) return std::unexpected(fail("wanted exactly 1 element, more than 1 element", v.span));
  const auto only = t->begin();  // keep the iterator: its proxy holds the references
  const toml::key& key = only->first;
  const toml::node& value = only->second;
  const auto e = edge_named(key.str());
  if (!e) return std::unexpected(unknown_edge(key.str(), v.span));
  // A value without a span of its own is shown by the whole edge.
  const Span inner = shown_by_key(key, value) ? v.span : span_of(value.source());
  if (const auto* it = value.as_table()) {
    if (!it->empty()) return std::unexpected(fail("expected empty table", inner));
  } else if (const auto* a = value.as_array()) {
    if (!a->empty()) return std::unexpected(fail("expected empty array", inner));
  } else {
    return std::unexpected(fail("expected table, found " + std::string(kind_name(value)), inner));
  }
  return *e;
}

// ---- lists and records --------------------------------------------------------

template <class T>
Read<std::vector<T>> read_list(const Val& v, Read<T> (*read_one)(const Val&)) {
  const auto* a = v.node->as_array();
  if (a == nullptr) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(a->size());
  for (const toml::node& n : *a) {
    auto r = read_one(element_val(n));
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

template <class T, class U>
Status store(Read<T> r, U& into) {
  if (!r) return std::move(r.error());
  into = std::move(*r);
  return std::nullopt;
}

// One field of a record: its key, whether it must be given, and how its value
// is read into the record.
template <class R>
struct Field {
  std::string_view name;
  bool required;
  Status (*read)(const Val&, R&);
};

// Reads a record from a table (entries in document order, unknown keys skipped)
// or from an array of its values in field order. Fields not given keep the
// defaults of R. A date-time reads like a table without any known key.
template <class R, std::size_t N>
Read<R> read_record(const Val& v, std::string_view type, const std::array<Field<R>, N>& fields) {
  R out{};
  std::array<bool, N> seen{};
  if (const auto* t = v.node->as_table()) {
    for (const auto& [key, node] : in_document_order(*t)) {
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].name != key->str()) continue;
        if (auto f = fields[i].read(entry_val(*key, *node), out)) return std::unexpected(std::move(*f));
        seen[i] = true;
        break;
      }
    }
  } else if (const auto* a = v.node->as_array()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (i < a->size()) {
        if (auto f = fields[i].read(element_val(*a->get(i)), out)) return std::unexpected(std::move(*f));
      } else if (fields[i].required) {
        return std::unexpected(fail("invalid length " + std::to_string(a->size()) + ", expected struct " +
                                        std::string(type) + " with " + std::to_string(N) + " elements",
                                    v.span));
      }
    }
    return out;
  } else if (!is_datetime(*v.node)) {
    return std::unexpected(invalid_type(v, "struct " + std::string(type)));
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i] && fields[i].required) {
      return std::unexpected(fail("missing field `" + std::string(fields[i].name) + "`", v.span));
    }
  }
  return out;
}

Read<Link> parse_link(const Val& v) {
  static const std::array<Field<Link>, 3> fields{{
      {"from", true, [](const Val& x, Link& r) { return store(read_string(x), r.from); }},
      {"edge", true, [](const Val& x, Link& r) { return store(parse_edge(x), r.edge); }},
      {"to", true, [](const Val& x, Link& r) { return store(read_string(x), r.to); }},
  }};
  return read_record(v, "Link", fields);
}

Read<ScreenPos> parse_screen_pos(const Val& v) {
  static const std::array<Field<ScreenPos>, 3> fields{{
      {"name", true, [](const Val& x, ScreenPos& r) { return store(read_string(x), r.name); }},
      {"x", true, [](const Val& x, ScreenPos& r) { return store(read_int<std::int32_t>(x, "i32"), r.x); }},
      {"y", true, [](const Val& x, ScreenPos& r) { return store(read_int<std::int32_t>(x, "i32"), r.y); }},
  }};
  return read_record(v, "ScreenPos", fields);
}

Read<TrustedPeer> parse_trusted_peer(const Val& v) {
  static const std::array<Field<TrustedPeer>, 2> fields{{
      {"name", true, [](const Val& x, TrustedPeer& r) { return store(read_string(x), r.name); }},
      {"fingerprint", true, [](const Val& x, TrustedPeer& r) { return store(read_string(x), r.fingerprint); }},
  }};
  return read_record(v, "TrustedPeer", fields);
}

Read<ServerConfig> read_server(const Val& v) {
  static const std::array<Field<ServerConfig>, 5> fields{{
      {"listen", false, [](const Val& x, ServerConfig& r) { return store(read_string(x), r.listen); }},
      {"lock_key", false,
       [](const Val& x, ServerConfig& r) { return store(read_int<std::uint16_t>(x, "u16"), r.lock_key); }},
      {"links", false, [](const Val& x, ServerConfig& r) { return store(read_list(x, parse_link), r.links); }},
      {"screens", false,
       [](const Val& x, ServerConfig& r) { return store(read_list(x, parse_screen_pos), r.screens); }},
      {"trusted_clients", false,
       [](const Val& x, ServerConfig& r) { return store(read_list(x, parse_trusted_peer), r.trusted_clients); }},
  }};
  return read_record(v, "ServerConfig", fields);
}

Read<ClientConfig> read_client(const Val& v) {
  static const std::array<Field<ClientConfig>, 2> fields{{
      {"server", true, [](const Val& x, ClientConfig& r) { return store(read_string(x), r.server); }},
      {"server_fingerprint", false,
       [](const Val& x, ClientConfig& r) { return store(read_string(x), r.server_fingerprint); }},
  }};
  return read_record(v, "ClientConfig", fields);
}

Read<ClipboardConfig> read_clipboard(const Val& v) {
  static const std::array<Field<ClipboardConfig>, 2> fields{{
      {"enabled", false, [](const Val& x, ClipboardConfig& r) { return store(read_bool(x), r.enabled); }},
      {"max_bytes", false,
       [](const Val& x, ClipboardConfig& r) { return store(read_int<std::uint64_t>(x, "u64"), r.max_bytes); }},
  }};
  return read_record(v, "ClipboardConfig", fields);
}

Read<FilesConfig> read_files(const Val& v) {
  static const std::array<Field<FilesConfig>, 2> fields{{
      {"enabled", false, [](const Val& x, FilesConfig& r) { return store(read_bool(x), r.enabled); }},
      {"download_dir", false,
       [](const Val& x, FilesConfig& r) { return store(read_text(x, "path string"), r.download_dir); }},
  }};
  return read_record(v, "FilesConfig", fields);
}

Read<LogConfig> read_log(const Val& v) {
  static const std::array<Field<LogConfig>, 1> fields{{
      {"level", false, [](const Val& x, LogConfig& r) { return store(read_string(x), r.level); }},
  }};
  return read_record(v, "LogConfig", fields);
}

Read<Config> deserialize_config(const Val& v) {
  static const std::array<Field<Config>, 6> fields{{
      {"name", true, [](const Val& x, Config& r) { return store(read_string(x), r.name); }},
      {"server", false, [](const Val& x, Config& r) { return store(read_server(x), r.server); }},
      {"client", false, [](const Val& x, Config& r) { return store(read_client(x), r.client); }},
      {"clipboard", false, [](const Val& x, Config& r) { return store(read_clipboard(x), r.clipboard); }},
      {"files", false, [](const Val& x, Config& r) { return store(read_files(x), r.files); }},
      {"log", false, [](const Val& x, Config& r) { return store(read_log(x), r.log); }},
  }};
  return read_record(v, "Config", fields);
}

// ---- error positions ------------------------------------------------------------

// The document split into lines, to show a line and measure a span.
class SourceLines {
 public:
  explicit SourceLines(std::string_view text) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t nl = text.find('\n', start);
      if (nl == std::string_view::npos) {
        lines_.push_back(text.substr(start));
        break;
      }
      lines_.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
  }

  // Line `n` (1-based) without its line end; empty past the end.
  std::string_view line(std::size_t n) const {
    if (n == 0 || n > lines_.size()) return {};
    std::string_view l = lines_[n - 1];
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  }

  // Byte offset within its line of a character column, at most the line's length.
  std::size_t byte_in_line(const Pos& p) const {
    const std::string_view l = line(p.line);
    std::size_t i = 0;
    for (std::size_t c = 1; c < p.column && i < l.size(); ++c) {
      ++i;
      while (i < l.size() && (static_cast<unsigned char>(l[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
  }

 private:
  std::vector<std::string_view> lines_;
};

ConfigError make_error(const SourceLines& src, std::string message, const Span& span) {
  ConfigError e;
  e.message = std::move(message);
  e.line = std::max<std::size_t>(span.begin.line, 1);
  e.column = std::max<std::size_t>(span.begin.column, 1);
  const std::string_view line = src.line(e.line);
  e.source_line = utf8::to_lossy(line);
  // Carets cover the span up to the end of its first line, at least one.
  std::size_t len = std::numeric_limits<std::size_t>::max();
  if (span.end.line <= span.begin.line) {
    const std::size_t b0 = src.byte_in_line(span.begin);
    const std::size_t b1 = span.end.line == span.begin.line ? src.byte_in_line(span.end) : b0;
    len = b1 > b0 ? b1 - b0 : 0;
  }
  const std::size_t room = line.size() > e.column - 1 ? line.size() - (e.column - 1) : 0;
  e.span_len = std::max<std::size_t>(1, std::min(len, room));
  return e;
}

}  // namespace

std::expected<Config, ConfigError> parse_config(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const SourceLines src(text);
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& err) {
    const Pos at = pos_of(err.source().begin);
    return std::unexpected(make_error(src, std::string(err.description()), Span{at, at}));
  }
  // Errors about the top level point at the very start of the document.
  auto config = deserialize_config(Val{&root, Span{{1, 1}, {1, 1}}});
  if (!config) return std::unexpected(make_error(src, std::move(config.error().message), config.error().span));
  return std::move(*config);
}

}  // namespace corvane
