/*
 * Lets other threads have functions run on the window thread, through one locked queue served in
 * order of arrival. CallOnWindowThread waits for the result, PostToWindowThread does not. Queued
 * items run when the window thread calls ServeWindowRequests or WaitServingRequests. A separate
 * count of nudges ends a wait without queueing anything.
 */
#include "core/window_requests.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qelm {

namespace {
struct Queue {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<std::function<void()>> items;
  uint64_t nudges = 0;  // WakeWindowThread calls
};
Queue& TheQueue() {
  static Queue* queue = new Queue;  // outlives every thread that may post
  return *queue;
}

std::atomic<std::thread::id> g_window_thread{};
std::atomic<void (*)()> g_wake{nullptr};

void Enqueue(std::function<void()> item) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.items.push_back(std::move(item));
  }
  q.arrived.notify_all();
  // Called after the queue lock is released, so the hook may use the queue itself.
  if (auto wake = g_wake.load()) wake();
}

// One waiting caller's answer.
struct Answer {
  std::mutex lock;
  std::condition_variable ready;
  bool done = false;
  uint32_t value = 0;
};
}  // namespace

// A default thread id matches no running thread, so after switching off OnWindowThread is false
// everywhere.
void SetWindowThread(bool on) { g_window_thread = on ? std::this_thread::get_id() : std::thread::id{}; }
bool OnWindowThread() { return g_window_thread.load() == std::this_thread::get_id(); }
bool WindowThreadExists() { return g_window_thread.load() != std::thread::id{}; }
void SetWindowWakeHook(void (*wake)()) { g_wake = wake; }

uint32_t CallOnWindowThread(const std::function<uint32_t()>& request) {
  // Waiting on the window thread for itself would deadlock, and without a window thread nobody
  // would serve the queue, so both cases run the request directly.
  if (OnWindowThread() || !WindowThreadExists()) return request();
  auto answer = std::make_shared<Answer>();
  // The request can be captured by reference because the caller stays blocked until done is set.
  // The answer is shared instead: the caller may wake and leave while this function still holds
  // the answer's lock.
  Enqueue([answer, &request] {
    const uint32_t value = request();
    std::lock_guard<std::mutex> guard(answer->lock);
    answer->value = value;
    answer->done = true;
    answer->ready.notify_all();
  });
  std::unique_lock<std::mutex> guard(answer->lock);
  answer->ready.wait(guard, [&] { return answer->done; });
  return answer->value;
}

void PostToWindowThread(std::function<void()> request) { Enqueue(std::move(request)); }

int ServeWindowRequests() {
  if (!OnWindowThread()) return 0;
  Queue& q = TheQueue();
  int served = 0;
  for (;;) {
    std::function<void()> item;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.items.empty()) return served;
      item = std::move(q.items.front());
      q.items.pop_front();
    }
    // Runs with the queue unlocked, so an item may post further ones; this same loop then serves
    // them.
    item();
    ++served;
  }
}

void DiscardWindowRequests() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.items.clear();
}

// Takes the count now, so earlier nudges do not cut the wait short.
void WaitServingRequests(int ms) { WaitServingRequests(ms, WindowWakeCount()); }

uint64_t WindowWakeCount() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  return q.nudges;
}

// Passing a count read earlier catches a nudge that came in between: with 4 seen and the count now
// 5, the wait ends at once. Requests already queued are served instead of waiting.
void WaitServingRequests(int ms, uint64_t wakes_seen) {
  if (!OnWindowThread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  if (ServeWindowRequests() > 0) return;
  Queue& q = TheQueue();
  {
    std::unique_lock<std::mutex> guard(q.lock);
    q.arrived.wait_for(guard, std::chrono::milliseconds(ms),
                       [&] { return !q.items.empty() || q.nudges != wakes_seen; });
  }
  // Serves whatever ended the wait; after a timeout or a nudge there may be nothing.
  ServeWindowRequests();
}

void WakeWindowThread() {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    // Raised under the lock, so a waiter cannot miss it between testing its condition and going to
    // sleep.
    ++q.nudges;
  }
  q.arrived.notify_all();
}

}  // namespace qelm
