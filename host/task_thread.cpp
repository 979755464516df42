#include "host/task_thread.h"

namespace host {

TaskThread::TaskThread(size_t limit) : limit_(limit), thread_([this] { run(); }) {}

TaskThread::~TaskThread() {
  finish();
}

void TaskThread::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  space_.wait(lock, [&] { return tasks_.size() < limit_; });
  tasks_.push_back(std::move(task));
  ready_.notify_one();
}

void TaskThread::finish() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void TaskThread::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return closing_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      space_.notify_one();
    }
    task();
  }
}

}  // namespace host
