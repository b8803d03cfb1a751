/*
 * Checks that a Descriptor closes its number exactly once, using fcntl(F_GETFD), which gives -1
 * for a closed number, to ask the kernel what is still open.
 */
#include "ports/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace trimbench {
namespace {

TEST(Descriptor, ClosesOnceWhateverTakesItsNumberNext) {
  Descriptor first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(first.valid());
  const int number = first.get();
  first.reset();
  EXPECT_FALSE(first.valid());
  // open() hands out the lowest free number, so next takes over the one just closed; a second
  // close through first or moved would then shut next.
  const Descriptor next(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(next.get(), number);
  { Descriptor moved(std::move(first)); }
  first = Descriptor();
  EXPECT_NE(::fcntl(next.get(), F_GETFD), -1);
}

TEST(Descriptor, AMoveLeavesOneOwner) {
  Descriptor owner(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int number = owner.get();
  Descriptor taker;
  taker = std::move(owner);
  EXPECT_EQ(taker.get(), number);
  EXPECT_FALSE(owner.valid());
  EXPECT_NE(::fcntl(number, F_GETFD), -1);
  taker.reset();
  EXPECT_EQ(::fcntl(number, F_GETFD), -1);
}

TEST(Descriptor, OneReleasedIsLeftOpenForTheCaller) {
  int number = -1;
  {
    Descriptor owner(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    number = owner.release();
    EXPECT_FALSE(owner.valid());
  }
  EXPECT_NE(::fcntl(number, F_GETFD), -1);
  ::close(number);
}

}  // namespace
}  // namespace trimbench
