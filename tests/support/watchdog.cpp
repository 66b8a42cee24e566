/*
 * Starts a thread that waits for the destructor's signal and, if the limit passes first, reports
 * and exits with status 1.
 */
#include "support/watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qelm::test {

Watchdog::Watchdog(std::chrono::milliseconds limit, std::string what) {
  thread_ = std::thread([this, limit, what = std::move(what)] {
    std::unique_lock<std::mutex> hold(lock_);
    // Testing the flag first means a notification sent before the wait is not lost.
    if (done_signal_.wait_for(hold, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "FAILED: %s did not finish within %lld ms\n", what.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  done_signal_.notify_all();
  thread_.join();
}

}  // namespace qelm::test
