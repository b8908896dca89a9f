// The slices on their way from the feed thread to one correlating thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "run_scheduler.h"

namespace virtual_correlator {

// A bounded queue: the feed waits when a worker falls behind, so nothing
// piles up.
class SliceQueue {
  public:
    void push(SlicePtr slice);
    SlicePtr pop();

  private:
    // A worker's own slices are a few of every worker's: room for several
    // runs of slices, so the others need not wait while it works.
    static constexpr std::size_t kCapacity = 64;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SlicePtr> slices_;
};

}  // namespace virtual_correlator
