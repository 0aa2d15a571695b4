// Independent X clients for tests of clipboard code: a tiny CLIPBOARD owner
// with a fixed set of targets, and raw requests that show exactly what an
// owner answers.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

// Owns the CLIPBOARD selection on a thread of its own and answers TARGETS and
// each listed target with its data, in one property or, for a target with an
// `incr_piece`, in INCR pieces of that size. With `answer` false it owns the
// selection and never answers: a stalled program; a target with `answered`
// false is listed but never answered.
class SelectionOwner {
 public:
  struct Target {
    std::string name;
    std::string data;
    bool answered = true;
    std::size_t incr_piece = 0;     // 0: one property
    std::size_t incr_announce = 0;  // the size an INCR reply announces; 0: the data's
  };
  // Returns once the selection is ours; throws std::runtime_error when not.
  SelectionOwner(const std::string& display, std::vector<Target> targets, bool answer = true);
  ~SelectionOwner();
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;

  // Starts or stops answering.
  void set_answering(bool answer) { answer_.store(answer); }
  // The targets asked for so far, in order.
  std::vector<std::string> requested() const;
  // The bytes of data handed over so far (in properties and INCR pieces).
  std::size_t served_bytes() const;

 private:
  void run();
  struct X;
  std::unique_ptr<X> x_;
  std::vector<Target> targets_;
  std::atomic<bool> answer_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<std::string> requested_;
  std::size_t served_ = 0;
  std::thread thread_;
};

// The owner's reply to one request, as it stands in the property: its type,
// format, bytes (format 8) or values (format 32). An INCR reply is not
// followed: type "INCR" and the announced size in `values`.
struct RawReply {
  std::string type;
  int format = 0;
  std::string data;
  std::vector<unsigned long> values;
};

// Converts CLIPBOARD to `target` with a fresh window; nothing when the owner
// refuses or does not answer within `timeout`.
std::optional<RawReply> convert_raw(const std::string& display, const std::string& target,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// One MULTIPLE request for `targets`: per target its data, or nothing when
// the owner marked it as refused (None). Nothing at all when the MULTIPLE
// request itself is refused or unanswered.
std::optional<std::vector<std::optional<std::string>>> convert_multiple(
    const std::string& display, const std::vector<std::string>& targets,
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The names of the atoms in `values` (from a TARGETS reply).
std::vector<std::string> atom_names(const std::string& display, const std::vector<unsigned long>& values);

}  // namespace corvane::testing
