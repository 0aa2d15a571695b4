// parse_screens_state: nlohmann's SAX parser reads the JSON syntax into a small tree
// that keeps every key (duplicates included) in document order; the mapping below
// turns the tree into records the way a strict field-by-field reader would.
#include "corvane/core/screens_json.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "corvane/core/value_text.hpp"

namespace corvane {
namespace {

constexpr std::size_t MAX_DEPTH = 128;

struct Member;

struct Value {
  enum class Kind { Null, Bool, Int, Uint, Float, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t uinteger = 0;
  double real = 0;
  std::string text;
  std::vector<Value> items;     // Array
  std::vector<Member> members;  // Object, in document order
};

struct Member {
  std::string key;
  Value value;
};

// Builds the tree; stops at the first syntax error or at too deep a nesting.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string error;

  bool null() override { return put(Value{}); }
  bool boolean(bool v) override {
    Value x;
    x.kind = Value::Kind::Bool;
    x.boolean = v;
    return put(std::move(x));
  }
  bool number_integer(number_integer_t v) override {
    Value x;
    x.kind = Value::Kind::Int;
    x.integer = v;
    return put(std::move(x));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Value x;
    x.kind = Value::Kind::Uint;
    x.uinteger = v;
    return put(std::move(x));
  }
  bool number_float(number_float_t v, const string_t&) override {
    Value x;
    x.kind = Value::Kind::Float;
    x.real = v;
    return put(std::move(x));
  }
  bool string(string_t& v) override {
    Value x;
    x.kind = Value::Kind::String;
    x.text = std::move(v);
    return put(std::move(x));
  }
  bool binary(binary_t&) override { return put(Value{}); }
  bool start_object(std::size_t) override { return open(Value::Kind::Object); }
  bool key(string_t& k) override {
    stack_.back()->members.push_back(Member{std::move(k), Value{}});
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::Kind::Array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without its tag.
    if (auto end = error.find("] "); error.starts_with("[json.exception") && end != std::string::npos)
      error.erase(0, end + 2);
    return false;
  }

 private:
  std::vector<Value*> stack_;
  bool have_root_ = false;

  // Where the next value goes: the root, the end of the open array or the last key.
  Value* slot() {
    if (stack_.empty()) {
      have_root_ = true;
      return &root;
    }
    Value* parent = stack_.back();
    if (parent->kind == Value::Kind::Array) return &parent->items.emplace_back();
    return &parent->members.back().value;
  }
  bool put(Value v) {
    *slot() = std::move(v);
    return true;
  }
  bool open(Value::Kind kind) {
    if (stack_.size() >= MAX_DEPTH) {
      error = "recursion limit exceeded";
      return false;
    }
    Value* v = slot();
    v->kind = kind;
    stack_.push_back(v);
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
};

// ---- mapping -----------------------------------------------------------------------

using Fail = std::unexpected<std::string>;
template <class T>
using Read = std::expected<T, std::string>;

std::string describe(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return fmt::format("boolean `{}`", v.boolean);
    case Value::Kind::Int:
      return fmt::format("integer `{}`", v.integer);
    case Value::Kind::Uint:
      return fmt::format("integer `{}`", v.uinteger);
    case Value::Kind::Float:
      return fmt::format("floating point `{}`", float_text(v.real));
    case Value::Kind::String:
      return "string " + debug_quoted(v.text);
    case Value::Kind::Array:
      return "sequence";
    case Value::Kind::Object:
      return "map";
  }
  return "value";
}

Fail invalid_type(const Value& v, std::string_view expected) {
  return Fail(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

Read<bool> read_bool(const Value& v) {
  if (v.kind != Value::Kind::Bool) return invalid_type(v, "a boolean");
  return v.boolean;
}

Read<std::string> read_string(const Value& v) {
  if (v.kind != Value::Kind::String) return invalid_type(v, "a string");
  return v.text;
}

Read<std::int32_t> read_i32(const Value& v) {
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  if (v.kind == Value::Kind::Int) {
    if (v.integer < lo || v.integer > hi)
      return Fail(fmt::format("invalid value: integer `{}`, expected i32", v.integer));
    return static_cast<std::int32_t>(v.integer);
  }
  if (v.kind == Value::Kind::Uint) {
    if (v.uinteger > static_cast<std::uint64_t>(hi))
      return Fail(fmt::format("invalid value: integer `{}`, expected i32", v.uinteger));
    return static_cast<std::int32_t>(v.uinteger);
  }
  return invalid_type(v, "i32");
}

// A record of named fields, given as an object or as an array of its values in field
// order. `read(i, value)` stores field i; fields are checked for presence in order.
template <std::size_t N, class ReadField>
std::expected<void, std::string> read_record(const Value& v, std::string_view record,
                                             const std::array<std::string_view, N>& fields, ReadField read) {
  if (v.kind == Value::Kind::Array) {
    for (std::size_t i = 0; i < v.items.size() && i < N; ++i) {
      if (auto r = read(i, v.items[i]); !r) return r;
    }
    if (v.items.size() != N)
      return Fail(fmt::format("invalid length {}, expected {} with {} elements", v.items.size(), record, N));
    return {};
  }
  if (v.kind != Value::Kind::Object) return invalid_type(v, record);
  std::array<bool, N> seen{};
  for (const auto& [key, value] : v.members) {
    std::size_t i = 0;
    while (i < N && fields[i] != key) ++i;
    if (i == N) continue;  // unknown keys are skipped with their values
    if (seen[i]) return Fail(fmt::format("duplicate field `{}`", key));
    seen[i] = true;
    if (auto r = read(i, value); !r) return r;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i]) return Fail(fmt::format("missing field `{}`", fields[i]));
  }
  return {};
}

Read<Rect> read_rect(const Value& v) {
  Rect r;
  std::int32_t* out[] = {&r.x, &r.y, &r.w, &r.h};
  auto ok = read_record<4>(v, "struct Rect", {"x", "y", "w", "h"}, [&](std::size_t i, const Value& f) {
    auto n = read_i32(f);
    if (!n) return std::expected<void, std::string>(std::unexpect, n.error());
    *out[i] = *n;
    return std::expected<void, std::string>();
  });
  if (!ok) return Fail(ok.error());
  return r;
}

// Stores a read field into `into`, or passes its error on.
template <class T, class U>
std::expected<void, std::string> store(Read<U> read, T& into) {
  if (!read) return std::unexpected(read.error());
  into = std::move(*read);
  return {};
}

Read<Monitor> read_monitor(const Value& v) {
  Monitor m;
  auto ok = read_record<3>(v, "struct Monitor", {"name", "bounds", "primary"}, [&](std::size_t i, const Value& f) {
    if (i == 0) return store(read_string(f), m.name);
    if (i == 1) return store(read_rect(f), m.bounds);
    return store(read_bool(f), m.primary);
  });
  if (!ok) return Fail(ok.error());
  return m;
}

Read<std::vector<Monitor>> read_monitors(const Value& v) {
  if (v.kind != Value::Kind::Array) return invalid_type(v, "a sequence");
  std::vector<Monitor> out;
  out.reserve(v.items.size());
  for (const Value& item : v.items) {
    auto m = read_monitor(item);
    if (!m) return Fail(m.error());
    out.push_back(std::move(*m));
  }
  return out;
}

Read<MachineScreens> read_machine(const Value& v) {
  MachineScreens m;
  auto ok = read_record<2>(v, "struct MachineScreens", {"connected", "monitors"}, [&](std::size_t i, const Value& f) {
    if (i == 0) return store(read_bool(f), m.connected);
    return store(read_monitors(f), m.monitors);
  });
  if (!ok) return Fail(ok.error());
  return m;
}

Read<std::map<std::string, MachineScreens>> read_machines(const Value& v) {
  if (v.kind != Value::Kind::Object) return invalid_type(v, "a map");
  std::map<std::string, MachineScreens> out;
  for (const auto& [name, value] : v.members) {
    auto m = read_machine(value);
    if (!m) return Fail(m.error());
    out.insert_or_assign(name, std::move(*m));
  }
  return out;
}

}  // namespace

std::expected<ScreensState, std::string> parse_screens_state(std::string_view text) {
  TreeBuilder tree;
  const bool parsed = nlohmann::json::sax_parse(text, &tree, nlohmann::json::input_format_t::json, true);
  if (!parsed) return Fail(tree.error.empty() ? std::string("invalid JSON") : tree.error);
  ScreensState state;
  auto ok = read_record<1>(tree.root, "struct ScreensState", {"machines"},
                           [&](std::size_t, const Value& f) { return store(read_machines(f), state.machines); });
  if (!ok) return Fail(ok.error());
  return state;
}

void merge_machine_screens(ScreensState& state, const std::string& name, bool connected,
                           const std::optional<std::vector<Monitor>>& monitors) {
  MachineScreens& entry = state.machines[name];
  entry.connected = connected;
  if (monitors && !monitors->empty()) entry.monitors = *monitors;
}

}  // namespace corvane
