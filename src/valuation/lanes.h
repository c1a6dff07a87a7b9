// Several records valued side by side.
//
// The rule's additions form one chain per record: each term's sum must be
// rounded to double before the next term is added, so one record alone
// leaves the processor waiting on every rounding. Records are independent
// until their values reach the section total, so the section readers value
// kLanes records at once: each record's terms are still added in the rule's
// order with one rounding each, and the values are added to the total in
// file order, so every score is exactly that of valuing one record at a
// time. A valuation is written once, over lane_values of any width.
#ifndef PLEXRANK_VALUATION_LANES_H_
#define PLEXRANK_VALUATION_LANES_H_

#include <array>
#include <cstddef>
#include <tuple>

#include "valuation/arithmetic.h"

namespace plexrank {

constexpr std::size_t kLanes = 4;

template <typename Record, std::size_t K>
class lane_values {
 public:
  explicit lane_values(const std::array<const Record*, K>& records) : records_(records) {}

  // value = value + term_of(record), for each record.
  template <typename Term>
  void add(Term term_of) {
    for (std::size_t k = 0; k < K; ++k) value_[k] = add_term(value_[k], term_of(*records_[k]));
  }

  // The four terms of a priced component (a hull, or engines, beams or
  // launchers fitted or stored): its cost and its three minerals, each
  // times its weight and then the trailing factors, in this order.
  // spec_of(record) is the component's table entry, factors_of(record) a
  // tuple of the trailing factors.
  template <typename SpecOf, typename FactorsOf>
  void add_component(SpecOf spec_of, FactorsOf factors_of) {
    auto priced = [&](auto amount_of, double weight) {
      add([&](const Record& r) {
        return std::apply([&](auto... f) { return term(amount_of(spec_of(r)), weight, f...); },
                          factors_of(r));
      });
    };
    priced([](const auto& c) { return c.cost; }, mc_weight);
    priced([](const auto& c) { return c.molyibnium; }, molyibnium_weight);
    priced([](const auto& c) { return c.duranium; }, duranium_weight);
    priced([](const auto& c) { return c.tritium; }, tritium_weight);
  }

  // value = step(value, record), for a step that is not one term.
  template <typename Step>
  void apply(Step step) {
    for (std::size_t k = 0; k < K; ++k) value_[k] = step(value_[k], *records_[k]);
  }

  double operator[](std::size_t k) const { return value_[k]; }

 private:
  std::array<const Record*, K> records_;
  std::array<double, K> value_{};
};

// Records fed one at a time, valued kLanes at a time: `value(lanes)` fills
// a lane_values of width kLanes, or 1 for the records left at the end, and
// every record's value is handed to `sink` in the order the records came.
template <typename Record, typename Value, typename Sink>
class lane_feed {
 public:
  lane_feed(Value value, Sink sink) : value_(value), sink_(sink) {}

  void add(const Record& r) {
    pending_[n_++] = r;
    if (n_ < kLanes) return;
    std::array<const Record*, kLanes> records;
    for (std::size_t k = 0; k < kLanes; ++k) records[k] = &pending_[k];
    lane_values<Record, kLanes> v(records);
    value_(v);
    for (std::size_t k = 0; k < kLanes; ++k) sink_(v[k]);
    n_ = 0;
  }

  // Values the records still pending.
  void finish() {
    for (std::size_t k = 0; k < n_; ++k) {
      lane_values<Record, 1> v({&pending_[k]});
      value_(v);
      sink_(v[0]);
    }
    n_ = 0;
  }

 private:
  Value value_;
  Sink sink_;
  std::array<Record, kLanes> pending_;
  std::size_t n_ = 0;
};

}  // namespace plexrank

#endif  // PLEXRANK_VALUATION_LANES_H_
