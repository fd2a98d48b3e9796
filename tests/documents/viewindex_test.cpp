// The view registry's index on its own: insertion, removal and lookup across
// growth, against a std::map holding the same pairs. Keys are made-up
// addresses: the index never reads through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../documents/views/viewindex.h"
#include "reset_all.h"

namespace {

using tarvex::doc::ViewIndex;
using Key = std::pair<void*, void*>;

void* address(uintptr_t n) { return reinterpret_cast<void*>(n); }

// Every pair the reference holds is found with its view, the index holds as
// many, and the table is never more than 7/8 full.
void expectSame(const ViewIndex& index, const std::map<Key, void*>& reference, const char* when) {
  ASSERT_EQ(index.size(), reference.size()) << when;
  for (const auto& [key, view] : reference) ASSERT_EQ(index.find(key.first, key.second), view) << when;
  EXPECT_LE(index.size() * 8, index.capacity() * 7) << when;
}

struct Case {
  const char* name;
  int windows;   // windows 0x10000, 0x10040, ...; the window 0 too when withDefault
  int objects;   // objects 0x7f0000000000 + 0x60 * i
  bool withDefault;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class IndexTable : public tarvex::test::ProcessTestWithParam<Case> {};

TEST_P(IndexTable, InsertFindEraseAcrossGrowth) {
  const Case& c = GetParam();
  ViewIndex index;
  std::map<Key, void*> reference;
  EXPECT_EQ(index.find(nullptr, address(0x1000)), nullptr);  // empty, before any slot exists
  index.erase(nullptr, address(0x1000));
  EXPECT_EQ(index.capacity(), 0u);

  std::vector<Key> keys;
  for (int w = c.withDefault ? -1 : 0; w < c.windows; ++w)
    for (int o = 0; o < c.objects; ++o)
      keys.emplace_back(w < 0 ? nullptr : address(0x10000 + 0x40 * static_cast<uintptr_t>(w)),
                        address(0x7f0000000000 + 0x60 * static_cast<uintptr_t>(o)));
  uintptr_t nextView = 0x5000000;
  size_t grown = 0;
  for (const Key& k : keys) {
    const size_t before = index.capacity();
    void* view = address(nextView += 0x100);
    index.insert(k.first, k.second, view);
    reference[k] = view;
    if (index.capacity() != before) {
      ++grown;
      expectSame(index, reference, "after growing");
    }
  }
  EXPECT_GT(grown, 0u);
  expectSame(index, reference, "after inserting");
  // Pairs never inserted miss: each half of a present key with another half.
  EXPECT_EQ(index.find(address(0x10000 + 0x40 * static_cast<uintptr_t>(c.windows)), keys[0].second), nullptr);
  EXPECT_EQ(index.find(keys[0].first, address(0x7e0000000000)), nullptr);
  EXPECT_EQ(index.find(keys.back().second, keys.back().first), nullptr);

  // A second insertion of a pair replaces its view.
  index.insert(keys[0].first, keys[0].second, address(0x99));
  reference[keys[0]] = address(0x99);
  expectSame(index, reference, "after replacing");

  // Removing every third pair, then the rest in reverse, checking as it goes.
  for (size_t i = 0; i < keys.size(); i += 3) {
    index.erase(keys[i].first, keys[i].second);
    reference.erase(keys[i]);
    EXPECT_EQ(index.find(keys[i].first, keys[i].second), nullptr);
  }
  expectSame(index, reference, "after removing every third");
  index.erase(keys[0].first, keys[0].second);  // gone already
  expectSame(index, reference, "after removing a missing pair");
  for (size_t i = 0; i < keys.size(); i += 3) {
    index.insert(keys[i].first, keys[i].second, address(0x200 + i));
    reference[keys[i]] = address(0x200 + i);
  }
  expectSame(index, reference, "after inserting them again");
  for (size_t i = keys.size(); i-- > 0;) {
    if (i % 1000 == 0) expectSame(index, reference, "while removing all");
    index.erase(keys[i].first, keys[i].second);
    reference.erase(keys[i]);
  }
  expectSame(index, reference, "after removing all");
  for (const Key& k : keys) EXPECT_EQ(index.find(k.first, k.second), nullptr);

  index.clear();
  EXPECT_EQ(index.capacity(), 0u);
  EXPECT_EQ(index.find(keys[0].first, keys[0].second), nullptr);
  index.insert(keys[0].first, keys[0].second, address(0x77));
  EXPECT_EQ(index.find(keys[0].first, keys[0].second), address(0x77));
}

INSTANTIATE_TEST_SUITE_P(Shapes, IndexTable,
                         ::testing::Values(Case{"OneObjectManyWindows", 12000, 1, false},
                                           Case{"DefaultViewsOnly", 0, 5000, true},
                                           Case{"WindowsTimesObjects", 40, 150, true},
                                           Case{"FewerThanAGroup", 3, 4, false},
                                           Case{"OneGroupFull", 1, 14, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Views made and destroyed over and over at about the same count: removed
// slots are reused or dropped, the table does not keep growing, and every
// lookup stays right.
TEST(IndexChurn, ManyRoundsAtASteadyCount) {
  ViewIndex index;
  std::map<Key, void*> reference;
  std::mt19937_64 random(82);
  std::vector<Key> live;
  size_t highest = 0;
  for (int round = 0; round < 60000; ++round) {
    const bool add = live.size() < 1500 || (live.size() < 2500 && (random() & 1) != 0);
    if (add) {
      const Key k{address((random() & 0xFFFFFF) << 4), address(0x7f0000000000 + ((random() & 0xFFFFF) << 5))};
      if (reference.count(k) != 0) continue;
      void* view = address(0x1000 + static_cast<uintptr_t>(round) * 16);
      index.insert(k.first, k.second, view);
      reference[k] = view;
      live.push_back(k);
    } else {
      const size_t at = static_cast<size_t>(random() % live.size());
      index.erase(live[at].first, live[at].second);
      reference.erase(live[at]);
      EXPECT_EQ(index.find(live[at].first, live[at].second), nullptr);
      live[at] = live.back();
      live.pop_back();
    }
    if (round % 5000 == 0) expectSame(index, reference, "during the rounds");
    if (round > 10000) highest = std::max(highest, index.capacity());
  }
  expectSame(index, reference, "after the rounds");
  // At most 2,500 live pairs: 4,096 slots hold them at 7/8; one doubling
  // more is the most removed slots may cost.
  EXPECT_LE(highest, 8192u);
}

}  // namespace
