#include "updates/task.hpp"

#include "updates/check.hpp"

namespace morvane::updates {

void update_task(platform::App& app) {
  // The pass's result is already in the status text; the wait starts when the pass has ended,
  // without holding a worker for six hours.
  (void)run_update_check(app);
  app.executor().spawn_after(kUpdateCheckInterval, [&app] { update_task(app); });
}

}  // namespace morvane::updates
