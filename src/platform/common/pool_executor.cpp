#include "platform/common/pool_executor.hpp"

#include <asio.hpp>
#include <memory>

namespace morvane::platform::common {

struct PoolExecutor::Impl {
  asio::thread_pool pool{2};
};

namespace {

// A task's failure is its own business; it must not take a worker thread down with it.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
  }
}

}  // namespace

PoolExecutor::PoolExecutor() : impl_(new Impl) {}

// Tasks run until the process ends and may be waiting for the event loop, which has stopped by
// now; joining them would hang the exit, so the pool is left to the end of the process.
PoolExecutor::~PoolExecutor() = default;

void PoolExecutor::spawn(std::function<void()> task) {
  asio::post(impl_->pool, [task = std::move(task)] { run_guarded(task); });
}

void PoolExecutor::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->pool.get_executor(), delay);
  timer->async_wait([timer, task = std::move(task)](const asio::error_code& error) {
    if (!error) run_guarded(task);
  });
}

}  // namespace morvane::platform::common
