#include "platform/common/pool_executor.hpp"

#include <algorithm>
#include <asio.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace morvane::platform::common {

struct PoolExecutor::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> keep_running =
      asio::make_work_guard(io);
  std::vector<std::thread> workers;
  std::vector<std::thread::id> worker_ids;  // written before any task runs, then only read

  std::mutex mutex;
  std::condition_variable finished;  // a task ended
  bool stopping = false;             // under mutex
  int running = 0;                   // tasks inside their body; under mutex
  bool joining = false;              // one stop() joins the workers; under mutex
  bool joined = false;               // under mutex
  // Timers set and not yet fired, so that stop() can cancel them; under mutex.
  std::unordered_set<std::shared_ptr<asio::steady_timer>> timers;

  [[nodiscard]] bool on_worker() const {
    const auto self = std::this_thread::get_id();
    return std::ranges::find(worker_ids, self) != worker_ids.end();
  }

  // A task's failure is its own business; it must not take a worker thread down with it. A task
  // that finds the pool stopping is dropped: it would start work the program is ending.
  void run(const std::function<void()>& task) {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      ++running;
    }
    try {
      task();
    } catch (...) {
    }
    {
      std::lock_guard lock(mutex);
      --running;
    }
    finished.notify_all();
  }
};

PoolExecutor::PoolExecutor(std::size_t workers) : impl_(new Impl) {
  impl_->workers.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    impl_->workers.emplace_back([impl = impl_] { impl->io.run(); });
    impl_->worker_ids.push_back(impl_->workers.back().get_id());
  }
}

PoolExecutor::~PoolExecutor() {
  if (stop(kDestructionBound)) delete impl_;
}

void PoolExecutor::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
  }
  // A stop() between the test above and the task's turn is caught by run().
  asio::post(impl_->io, [impl = impl_, task = std::move(task)] { impl->run(task); });
}

void PoolExecutor::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, delay);
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    impl_->timers.insert(timer);
  }
  timer->async_wait([impl = impl_, timer, task = std::move(task)](const asio::error_code& error) {
    {
      std::lock_guard lock(impl->mutex);
      impl->timers.erase(timer);
    }
    if (!error) impl->run(task);
  });
}

bool PoolExecutor::stop(std::chrono::milliseconds bound) {
  Impl& impl = *impl_;
  std::unordered_set<std::shared_ptr<asio::steady_timer>> timers;
  {
    std::unique_lock lock(impl.mutex);
    if (impl.joined) return true;
    impl.stopping = true;
    timers.swap(impl.timers);
  }
  // Cancelled on the pool, where the timers' waits run, so that no timer is touched by two
  // threads at once. A cancelled wait ends at once, and its task is dropped.
  for (const auto& timer : timers) {
    asio::post(impl.io, [timer] { timer->cancel(); });
  }
  if (impl.on_worker()) return false;
  std::unique_lock lock(impl.mutex);
  if (!impl.finished.wait_for(lock, bound, [&] { return impl.running == 0; })) return false;
  if (impl.joining) {
    impl.finished.wait(lock, [&] { return impl.joined; });
    return true;
  }
  impl.joining = true;
  lock.unlock();
  // Nothing runs any more, and nothing new will: whatever is queued is dropped by run(), or
  // with the context, unrun.
  impl.keep_running.reset();
  impl.io.stop();
  for (auto& worker : impl.workers) worker.join();
  lock.lock();
  impl.joined = true;
  lock.unlock();
  impl.finished.notify_all();
  return true;
}

}  // namespace morvane::platform::common
