/*
 * Tests the symbol layer: symbolHash on runtime and compile-time texts, Symbol values whose order
 * follows first interning, and SymbolTable, which hands out dense ids in order of first addition
 * with the empty text fixed at id 0. Further tests put two texts with the same hash into one table
 * and grow a table past twenty thousand entries while checking that a text's address stays put.
 * Others pin the printAll format and intern from several threads at once, both in a private table
 * and in the process-wide one reached through Symbol constructors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Symbol.h"

namespace
{
std::string textOf(const ko::TextFragment& t)
{
  return std::string(t.getText(), t.byteLength());
}

// Two different texts with the same 12-bit hash.
std::pair<std::string, std::string> findHashCollision()
{
  // Tries all 17,576 three-letter lowercase names and returns the first two whose hashes match. An
  // empty pair means none was found, which the caller asserts against.
  std::map<uint32_t, std::string> seen;
  for (char a = 'a'; a <= 'z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b)
      for (char c = 'a'; c <= 'z'; ++c)
      {
        const std::string s{a, b, c};
        const uint32_t h = symbolHash(s.c_str());
        auto it = seen.find(h);
        if (it != seen.end())
          return {it->second, s};
        seen[h] = s;
      }
  return {};
}
}  // namespace

TEST(SymbolHash, KnownValues)
{
  struct Case
  {
    std::string text;
    uint32_t hash;
  };
  const Case cases[] = {
      {"a", 3007}, {"do", 3275},           {"set_prop", 2720}, {"set_param", 2832},
      {"", 0},     {"\xE2\x82\xAC", 1076},  // bytes from 0x80 count as negative
  };
  for (const auto& c : cases)
  {
    // The same hash comes from the raw text and from a Symbol made of it.
    EXPECT_EQ(symbolHash(c.text.c_str()), c.hash) << c.text;
    EXPECT_EQ(symbolHash(Symbol(c.text.c_str())), c.hash) << c.text;
  }
  // symbolHash is usable in a constant expression, so the compiler checks the value for a literal.
  static_assert(symbolHash("a") == 3007, "the hash of literal names is known at compile time");
}

TEST(Symbol, EmptyAndDefaultAreOne)
{
  // A default Symbol, the empty text, a zero-length prefix of "xyz" and an empty fragment all map
  // to id 0, whose hash is 0.
  const Symbol a, b(""), c("xyz", 0), d{ko::TextFragment()};
  EXPECT_EQ(a.getID(), 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a, d);
  EXPECT_TRUE(b.isNull());
  EXPECT_EQ(a.getTextFragment(), ko::TextFragment());
  EXPECT_EQ(symbolHash(a), 0u);
}

TEST(Symbol, EqualTextsEqualSymbols)
{
  const Symbol a("symbol_test_alpha");
  const std::string same = "symbol_test_alpha";
  // Every constructor form maps the same bytes to the same symbol.
  EXPECT_EQ(Symbol(same.c_str()), a);
  EXPECT_EQ(Symbol(same.data(), same.size()), a);
  EXPECT_EQ(Symbol(ko::TextFragment(same.c_str())), a);
  EXPECT_EQ(textOf(a.getTextFragment()), same);
  EXPECT_NE(Symbol("Symbol_test_alpha"), a);  // case matters
  std::ostringstream out;
  out << a;
  EXPECT_EQ(out.str(), same);
}

TEST(Symbol, OrderFollowsFirstUse)
{
  // Symbols compare by order of first interning, not alphabetically: "osc" sorts after "env" as
  // text, yet comes first here. The names are unique to this test, so nothing interned them
  // earlier.
  const Symbol later1("symbol_test_order_osc");
  const Symbol later2("symbol_test_order_env");
  EXPECT_LT(later1, later2);
  EXPECT_FALSE(later2 < later1);
}

TEST(Symbol, EmbeddedNul)
{
  // Twelve bytes with a NUL inside make a symbol distinct from its seven-byte prefix, although its
  // hash equals the prefix's hash.
  const Symbol withNul("sym_nul\0tail", 12);
  const Symbol before("sym_nul");
  EXPECT_NE(withNul, before);
  EXPECT_EQ(withNul.getTextFragment().byteLength(), 12u);
  EXPECT_EQ(symbolHash(withNul), symbolHash("sym_nul"));
}

TEST(SymbolTable, IdsAreDenseInOrderOfAddition)
{
  SymbolTable table;
  // A new table already holds the empty text at id 0.
  EXPECT_EQ(table.getSize(), 1u);
  EXPECT_EQ(table.findOrAddID(""), 0u);
  EXPECT_EQ(table.findOrAddID("first"), 1u);
  EXPECT_EQ(table.findOrAddID("second"), 2u);
  EXPECT_EQ(table.findOrAddID("first"), 1u);
  // A length of 6 takes only "second" from "seconds", so the existing id 2 is found.
  EXPECT_EQ(table.findOrAddID("seconds", 6), 2u);
  EXPECT_EQ(table.getSize(), 3u);
  EXPECT_EQ(textOf(table.textForID(2)), "second");
  EXPECT_TRUE(table.checkConsistency());
}

TEST(SymbolTable, SameHashDifferentTexts)
{
  const auto [x, y] = findHashCollision();
  ASSERT_FALSE(x.empty());
  ASSERT_EQ(symbolHash(x.c_str()), symbolHash(y.c_str()));
  SymbolTable table;
  // Equal hashes must still give distinct ids, and each text must find its own id again.
  const uint64_t idX = table.findOrAddID(x.c_str());
  const uint64_t idY = table.findOrAddID(y.c_str());
  EXPECT_NE(idX, idY);
  EXPECT_EQ(table.findOrAddID(x.c_str()), idX);
  EXPECT_EQ(table.findOrAddID(y.c_str()), idY);
  EXPECT_EQ(Symbol(x.c_str()) == Symbol(y.c_str()), false);
  EXPECT_EQ(symbolHash(Symbol(x.c_str())), symbolHash(Symbol(y.c_str())));
}

TEST(SymbolTable, GrowsPastItsFirstChunkWithoutMovingTexts)
{
  SymbolTable table;
  // Keeps the address of id 1's fragment, to show that later growth never moves stored texts.
  const ko::TextFragment* first = &table.textForID(table.findOrAddID("keep_me_in_place"));
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i)
    names.push_back("grow" + std::to_string(i));
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(table.findOrAddID(names[i].c_str()), i + 2);
  EXPECT_EQ(&table.textForID(1), first);
  // Spot-checks every 997th text rather than all 20,000.
  for (size_t i = 0; i < names.size(); i += 997)
    EXPECT_EQ(textOf(table.textForID(i + 2)), names[i]);
  EXPECT_EQ(table.getSize(), names.size() + 2);
  EXPECT_TRUE(table.checkConsistency());
}

TEST(SymbolTable, PrintAllOfANewTable)
{
  SymbolTable table;
  testing::internal::CaptureStdout();
  table.printAll();
  const std::string out = testing::internal::GetCapturedStdout();
  // Pins the exact output for a table holding only the empty symbol: a 57-dash rule, the count,
  // then the lines for id 0.
  EXPECT_EQ(out, std::string(57, '-') + "\n1 symbols:\n    ID 0 = \n#0 0  \n");
}

// Several threads intern overlapping sets of names in different orders while
// others read texts back by id: every name gets exactly one id, the ids are
// dense, and every text read matches its id.
TEST(SymbolTable, ConcurrentInterningAndReading)
{
  SymbolTable table;
  constexpr int kNames = 20000;
  constexpr int kWriters = 4;
  constexpr int kReaders = 3;
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i)
    names.push_back("thread_name_" + std::to_string(i));

  std::vector<std::vector<uint64_t>> idsSeen(kWriters, std::vector<uint64_t>(kNames));
  std::atomic<int> writersDone{0};
  std::atomic<int> readErrors{0};
  std::atomic<long> reads{0};

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
  {
    threads.emplace_back(
        [&, w]
        {
          std::vector<int> order(kNames);
          for (int i = 0; i < kNames; ++i)
            order[i] = i;
          // Each writer interns every name in its own fixed-seed order, so runs repeat and the
          // writers race on the same names from different starting points.
          std::shuffle(order.begin(), order.end(), std::mt19937(1234 + w));
          for (int i : order)
            idsSeen[w][i] = table.findOrAddID(names[i].c_str());
          writersDone.fetch_add(1);
        });
  }
  for (int r = 0; r < kReaders; ++r)
  {
    threads.emplace_back(
        [&, r]
        {
          std::mt19937 rng(99 + r);
          while (writersDone.load() < kWriters)
          {
            // The id is taken below the size just read. The size is at least 1 because id 0 always
            // exists, so the modulo never divides by zero.
            const uint64_t size = table.getSize();
            const uint64_t id = rng() % size;
            const ko::TextFragment& text = table.textForID(id);
            const std::string s = textOf(text);
            if (id != 0 && s.rfind("thread_name_", 0) != 0)
              readErrors.fetch_add(1);
            // Looking the text up again must give back the id it was read from.
            if (table.findOrAddID(text.getText(), text.byteLength()) != id)
              readErrors.fetch_add(1);
            reads.fetch_add(1);
          }
        });
  }
  for (auto& t : threads)
    t.join();

  EXPECT_EQ(readErrors.load(), 0);
  EXPECT_GT(reads.load(), 0);
  // kNames plus the empty text at id 0, so no name was added twice.
  EXPECT_EQ(table.getSize(), uint64_t(kNames) + 1);
  std::set<uint64_t> distinct;
  for (int i = 0; i < kNames; ++i)
  {
    for (int w = 1; w < kWriters; ++w)
      ASSERT_EQ(idsSeen[w][i], idsSeen[0][i]) << names[i];
    distinct.insert(idsSeen[0][i]);
    ASSERT_EQ(textOf(table.textForID(idsSeen[0][i])), names[i]);
  }
  ASSERT_EQ(distinct.size(), size_t(kNames));
  // The ids run from 1 through kNames with no gaps.
  EXPECT_EQ(*distinct.begin(), 1u);
  EXPECT_EQ(*distinct.rbegin(), uint64_t(kNames));
  EXPECT_TRUE(table.checkConsistency());
}

// The same through the process-wide table, from Symbol constructors.
TEST(SymbolTable, ConcurrentSymbolsInTheGlobalTable)
{
  constexpr int kNames = 3000;
  constexpr int kThreads = 4;
  std::vector<std::vector<Symbol>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
  {
    threads.emplace_back(
        [&, t]
        {
          for (int i = 0; i < kNames; ++i)
          {
            // Odd threads walk the names backwards, so pairs of threads meet the same names in
            // opposite orders.
            const int k = (t % 2) ? kNames - 1 - i : i;
            made[t].push_back(Symbol(("global_thread_" + std::to_string(k)).c_str()));
          }
        });
  }
  for (auto& th : threads)
    th.join();
  std::set<uint64_t> ids;
  for (int i = 0; i < kNames; ++i)
  {
    const Symbol s = made[0][i];
    EXPECT_EQ(made[2][i], s);
    // Thread 1 made name i at its own index kNames-1-i.
    EXPECT_EQ(made[1][kNames - 1 - i], s);
    EXPECT_EQ(textOf(s.getTextFragment()), "global_thread_" + std::to_string(i));
    ids.insert(s.getID());
  }
  EXPECT_EQ(ids.size(), size_t(kNames));
  // The global table may already hold other symbols, so density is checked as a spread of kNames-1
  // across kNames distinct ids rather than as ids starting from 1.
  EXPECT_EQ(*ids.rbegin() - *ids.begin(), uint64_t(kNames - 1));  // dense
  EXPECT_TRUE(globalSymbolTable().checkConsistency());
}
