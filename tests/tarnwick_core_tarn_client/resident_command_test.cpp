/*
 * Covers a resident command and the outcome that carries one, using a shutdown signal whose wait
 * returns at once, so that serving ends without a real signal.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tarnwick_core_tarn_client/resident_command.h"

namespace {

using namespace tarnwick_core_tarn_client;

class ImmediateSignal final : public ShutdownSignal {
 public:
  int wait() override {
    ++waits;
    return 15;
  }
  int waits = 0;
};

TEST(ResidentCommand, ServeRunsTheProcedureOnce) {
  // The lambda below takes over the only shared_ptr, so the weak_ptr expires just when the stored
  // procedure is destroyed.
  auto owned = std::make_shared<int>(0);
  std::weak_ptr<int> watch = owned;
  resident::ResidentCommand command("Serving on 127.0.0.1:5015\n",
                                    [owned = std::move(owned)](ShutdownSignal& signal) {
                                      signal.wait();
                                      return CommandOutput{"", "", 3};
                                    });
  EXPECT_EQ(command.startup_text(), "Serving on 127.0.0.1:5015\n");
  ImmediateSignal signal;
  // The exit code 3 comes from the procedure alone, which shows that its output is passed back
  // unchanged.
  EXPECT_EQ(std::move(command).serve(signal), (CommandOutput{"", "", 3}));
  EXPECT_EQ(signal.waits, 1);
  EXPECT_TRUE(watch.expired());  // what the procedure owned is released when serving ends
}

TEST(ResidentOutcome, StartedOrRefused) {
  auto refused = resident::ResidentOutcome::refused(CommandOutput{"", "Link serve seam is unavailable.\n", 1});
  // One accessor is null where the other is not, so either tells the two outcomes apart.
  EXPECT_EQ(refused.started_command(), nullptr);
  ASSERT_NE(refused.refusal(), nullptr);
  EXPECT_EQ(refused.refusal()->exit_code, 1);

  auto started = resident::ResidentOutcome::started(
      resident::ResidentCommand("up\n", [](ShutdownSignal&) { return CommandOutput{}; }));
  ASSERT_NE(started.started_command(), nullptr);
  EXPECT_EQ(started.refusal(), nullptr);
}

}  // namespace
