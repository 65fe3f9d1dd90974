// Inside the list engine: a coroutine that yields list events. The engine's work (fill a page,
// scroll, follow a form's record) reads as straight code that stops at each event the program
// must answer, and ListEngineStep resumes it where it stopped. A run may yield the events of
// another run (`for (EventRun r = sub(); r.Next();) co_yield r.Event();`).
//
// What stays true:
//   - A run starts suspended and does nothing until the first Next.
//   - An exception inside a run (a test's exhausted key script, say) ends it and leaves Next
//     through the caller, once.
//   - Destroying a run destroys its frame wherever it stopped, with the locals in it.
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

#include "platform/browse/list_engine.h"

namespace gw::browse {

class EventRun {
 public:
  struct promise_type {
    ListEvent event = ListEvent::None;
    std::exception_ptr error;

    EventRun get_return_object() {
      return EventRun(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(ListEvent e) noexcept {
      event = e;
      return {};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };

  EventRun() = default;
  EventRun(EventRun&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  EventRun& operator=(EventRun&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  EventRun(const EventRun&) = delete;
  EventRun& operator=(const EventRun&) = delete;
  ~EventRun() { reset(); }

  // Runs to the next event: true with Event() set, false when the run has ended.
  bool Next() {
    if (!handle_ || handle_.done()) return false;
    handle_.resume();
    if (std::exception_ptr error = std::exchange(handle_.promise().error, nullptr)) {
      std::rethrow_exception(error);
    }
    return !handle_.done();
  }
  ListEvent Event() const { return handle_.promise().event; }

 private:
  explicit EventRun(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

  std::coroutine_handle<promise_type> handle_;
};

}  // namespace gw::browse
