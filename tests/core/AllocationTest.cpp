// Interning a known name and parsing a short path run on the audio thread:
// they must not allocate. Every operator new of this test program is counted.
#include <gtest/gtest.h>

#include "core/Path.h"
#include "support/CountingAllocator.h"

TEST(Allocation, KnownNamesAndShortPathsAllocateNothing)
{
  const char* address = "set_param/env/attack";
  const ko::Path warm(address);
  const Symbol known("set_param");
  ko::TextFragment shortText("short text");

  const ko::test::AllocationCounter counter;
  for (int i = 0; i < 100; ++i)
  {
    const Symbol s("set_param");
    const Symbol r(address, 9);
    EXPECT_EQ(s, known);
    EXPECT_EQ(r, known);
    const ko::Path p("env/attack");
    const ko::Path q(address);
    EXPECT_EQ(q, warm);
    EXPECT_EQ(firstSymbol(p), Symbol("env"));
    EXPECT_EQ(symbolHash(firstSymbol(q)), symbolHash("set_param"));
    const ko::Path rest = withoutFirst(q);
    EXPECT_TRUE(startsWith(q, ko::Path(known)));
    EXPECT_EQ(ko::Path(ko::Path(known), rest), q);
    ko::TextFragment copy(shortText);
    ko::TextFragment moved(std::move(copy));
    ko::TextFragment joined(moved, shortText);
    EXPECT_EQ(joined.byteLength(), 2 * shortText.byteLength());
  }
  EXPECT_EQ(counter.count(), 0u);
}
