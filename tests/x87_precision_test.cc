#include "system/x87_precision.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace plexrank {
namespace {

// The calling thread's floating-point state, kept for the object's life
// and put back after it, its exception flags clear meanwhile. A thread
// starts with its creator's state, flags raised by earlier arithmetic
// among them, and a flag left raised under an exception it unmasks traps
// at the next x87 instruction.
class floating_point_state_kept {
 public:
  floating_point_state_kept() {
    std::fegetenv(&before_);
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  ~floating_point_state_kept() { std::fesetenv(&before_); }
  floating_point_state_kept(const floating_point_state_kept&) = delete;
  floating_point_state_kept& operator=(const floating_point_state_kept&) = delete;

 private:
  std::fenv_t before_;
};

TEST(X87PrecisionTest, ExtendedArithmeticHoldsOnTheMainThread) {
  EXPECT_TRUE(extended_arithmetic_holds<long double>());
}

// A thread that starts, as one from CreateThread does, with a control word
// other than 64-bit precision and rounding to nearest: the check catches
// each, setting the precision mends it, and the main thread's word, which
// is its own, stays as it was.
TEST(X87PrecisionTest, AThreadStartedWithAnotherControlWordIsCaughtAndMended) {
  if (!kHasX87) GTEST_SKIP() << "no x87 unit on this processor";
  const std::uint16_t main_word = x87_control_word();
  struct {
    std::uint16_t word;
    const char* what;
  } cases[] = {
      {0x027f, "53-bit precision"}, {0x007f, "24-bit precision"},     {0x077f, "rounding downward"},
      {0x0b7f, "rounding upward"},  {0x0f7f, "rounding toward zero"},
  };
  std::thread([&cases] {
    const floating_point_state_kept kept;
    for (const auto& c : cases) {
      set_x87_control_word(c.word);
      EXPECT_FALSE(extended_arithmetic_holds<long double>()) << c.what;
      set_extended_precision();
      EXPECT_TRUE(extended_arithmetic_holds<long double>()) << c.what;
      EXPECT_EQ(x87_control_word(), 0x037f) << c.what;
    }
  }).join();
  EXPECT_EQ(x87_control_word(), main_word);
  EXPECT_TRUE(extended_arithmetic_holds<long double>());
}

TEST(X87PrecisionTest, SettingThePrecisionKeepsTheExceptionMasks) {
  if (!kHasX87) GTEST_SKIP() << "no x87 unit on this processor";
  std::thread([] {
    const floating_point_state_kept kept;
    set_x87_control_word(0x027e);  // invalid operation unmasked, 53 bits
    set_extended_precision();
    EXPECT_EQ(x87_control_word(), 0x037e);
  }).join();
}

#ifdef _WIN32
// What a worker started with the system's own call meets: Windows starts
// such a thread at 53-bit precision (0x027f).
TEST(X87PrecisionTest, AThreadThatWindowsStartsIsCaughtAndMended) {
  struct seen {
    std::uint16_t word = 0;
    bool held_at_start = true;
    bool held_when_set = false;
  } s;
  const auto probe = [](void* p) -> DWORD {
    seen* into = static_cast<seen*>(p);
    into->word = x87_control_word();
    into->held_at_start = extended_arithmetic_holds<long double>();
    set_extended_precision();
    into->held_when_set = extended_arithmetic_holds<long double>();
    return 0;
  };
  const HANDLE thread = CreateThread(nullptr, 0, probe, &s, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(s.word, 0x027f);
  EXPECT_FALSE(s.held_at_start);
  EXPECT_TRUE(s.held_when_set);
}
#endif

}  // namespace
}  // namespace plexrank
