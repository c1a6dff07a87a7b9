// Several records valued side by side.
//
// The rule's additions form one chain per record: each term's sum must be
// rounded to double before the next term is added, so one record alone
// leaves the processor waiting on every rounding. Records are independent
// until their values reach the section total, so the section readers value
// up to kLanes records at once, a term at a time across all of them: each
// record's terms are still added in the rule's order with one rounding
// each, and the values are added to the total in file order, so every
// score is exactly that of valuing one record at a time. A valuation is
// written once, over lane_values of any width.
//
// The lanes' values stay in memory, a loop over them per term: the x87
// unit has eight registers, so keeping a few records' values in registers
// (an unrolled loop over four) waits on roundings, and more spill; a loop
// over kLanes records keeps the unit busy on independent terms.
#ifndef PLEXRANK_VALUATION_LANES_H_
#define PLEXRANK_VALUATION_LANES_H_

#include <array>
#include <cstddef>
#include <tuple>

#include "valuation/arithmetic.h"

namespace plexrank {

constexpr std::size_t kLanes = 32;

// The values of `n` records from `records` on, at most K of them.
template <typename Record, std::size_t K>
class lane_values {
 public:
  lane_values(const Record* records, std::size_t n) : records_(records), n_(n) {}

  // value = value + term_of(record), for each record.
  template <typename Term>
  void add(Term term_of) {
    // The count and the records held in locals: a soft_double's stores
    // are of 64-bit integers, which the compiler must otherwise assume may
    // change n_, and reload it for every record.
    const std::size_t n = n_;
    const Record* records = records_;
    for (std::size_t k = 0; k < n; ++k) value_[k] = add_term(value_[k], term_of(records[k]));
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
    for (std::size_t k = 0; k < n_; ++k) {
      value_[k] = running_value(step(static_cast<double>(value_[k]), records_[k]));
    }
  }

  double operator[](std::size_t k) const { return static_cast<double>(value_[k]); }

 private:
  const Record* records_;
  std::size_t n_;
  std::array<running_value, K> value_{};
};

// Records fed one at a time, valued kLanes at a time: `value(lanes)` fills
// a lane_values of kLanes records, or of those left at the end, and every
// record's value is handed to `sink` in the order the records came.
template <typename Record, typename Value, typename Sink>
class lane_feed {
 public:
  lane_feed(Value value, Sink sink) : value_(value), sink_(sink) {}

  void add(const Record& r) {
    pending_[n_++] = r;
    if (n_ == kLanes) finish();
  }

  // Values the records still pending.
  void finish() {
    lane_values<Record, kLanes> v(pending_.data(), n_);
    value_(v);
    for (std::size_t k = 0; k < n_; ++k) sink_(v[k]);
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
