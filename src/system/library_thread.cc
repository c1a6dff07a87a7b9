#include <system_error>
#include <thread>
#include <utility>

#include "system/system_calls.h"

namespace plexrank {

namespace {

class library_thread final : public started_thread {
 public:
  explicit library_thread(std::function<void()> work) : thread_(std::move(work)) {}

 private:
  std::jthread thread_;
};

}  // namespace

std::unique_ptr<started_thread> start_library_thread(std::function<void()> work) {
  try {
    return std::make_unique<library_thread>(std::move(work));
  } catch (const std::system_error&) {
    return nullptr;  // the system has no thread to give
  }
}

}  // namespace plexrank
