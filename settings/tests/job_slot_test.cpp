#include "jobs/job_slot.hpp"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace corvane::settings {
namespace {

TEST(JobSlot, WorkerOutlivesTheStateAndTheResultIsTakenOnce) {
  auto slot = std::make_shared<JobSlot<std::string>>();
  EXPECT_FALSE(slot->take_result());
  std::thread worker([kept = slot] {
    kept->set_progress(0.5f);
    kept->store("done");
  });
  worker.join();
  EXPECT_FLOAT_EQ(slot->progress(), 0.5f);
  EXPECT_EQ(slot->take_result(), "done");
  EXPECT_FALSE(slot->take_result());

  // A worker that finishes after its state dropped the slot stores into its own reference.
  std::weak_ptr<JobSlot<std::string>> watch = slot;
  std::thread late([kept = std::move(slot)] { kept->store("nobody reads this"); });
  late.join();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace corvane::settings
