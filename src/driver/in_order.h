// Items numbered 0 to n - 1 that come in any order, handed on in number
// order: item i is handed on once items 0 to i have all come.
//
// The parallel pass adds the pieces of a section to its total this way,
// whichever thread valued them first, so the total is formed in file order.
// Not synchronised: its user holds a lock around arrive().
#ifndef PLEXRANK_DRIVER_IN_ORDER_H_
#define PLEXRANK_DRIVER_IN_ORDER_H_

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace plexrank {

template <typename T>
class in_order {
 public:
  explicit in_order(std::size_t n = 0) : waiting_(n) {}

  // Takes item i and calls hand_on(item) for every item now due, in order;
  // hand_on may move the item away.
  template <typename F>
  void arrive(std::size_t i, T item, F&& hand_on) {
    waiting_[i] = std::move(item);
    for (; next_ < waiting_.size() && waiting_[next_]; ++next_) {
      hand_on(*waiting_[next_]);
      waiting_[next_].reset();
    }
  }

 private:
  std::vector<std::optional<T>> waiting_;
  std::size_t next_ = 0;
};

}  // namespace plexrank

#endif  // PLEXRANK_DRIVER_IN_ORDER_H_
