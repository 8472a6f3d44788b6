// The flag that asks a long piece of work to stop: set by a signal handler or another thread,
// read by every thread that does the work.
#pragma once

#include <atomic>

namespace quorvane {

// Non-zero asks the work to stop. An atomic, so that a thread that sets it and the workers that
// read it need no lock; always lock-free, so that a signal handler may set it (a lock could be
// held by the very code the signal broke into).
using interrupt_flag = std::atomic<int>;
static_assert(interrupt_flag::is_always_lock_free, "a signal handler sets the interrupt flag");

// Whether `flag` is given and raised. It guards no other data, so no ordering is asked for.
inline bool interrupt_raised(const interrupt_flag* flag) {
  return flag != nullptr && flag->load(std::memory_order_relaxed) != 0;
}

}  // namespace quorvane
