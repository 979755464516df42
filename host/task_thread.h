// A thread of its own that runs tasks in the order they are posted, with a bounded queue: posting
// waits while the queue is full, so that a slow consumer holds its producer back instead of
// filling the memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace host {

class TaskThread {
 public:
  // At most `limit` tasks wait at a time.
  explicit TaskThread(size_t limit);
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  void post(std::function<void()> task);
  // Runs what was posted, then ends the thread.
  void finish();

 private:
  void run();

  size_t limit_;
  std::mutex mutex_;
  std::condition_variable ready_, space_;
  std::deque<std::function<void()>> tasks_;
  bool closing_ = false;
  std::thread thread_;  // last: it starts once the rest is set up
};

}  // namespace host
