/*
 * Hands slices on in push order under one mutex; push blocks while kCapacity are held, pop while
 * none are.
 */
#include "slice_queue.h"

#include <utility>

namespace virtual_correlator {

void SliceQueue::push(SlicePtr slice) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return slices_.size() < kCapacity; });
    slices_.push_back(std::move(slice));
    // Full and empty waits share changed_, so wake every waiter and let each recheck.
    changed_.notify_all();
}

SlicePtr SliceQueue::pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !slices_.empty(); });
    SlicePtr slice = std::move(slices_.front());
    slices_.pop_front();
    changed_.notify_all();
    return slice;
}

}  // namespace virtual_correlator
