/*
 * Exercises the handle table: a type is registered with a record size, a slot maximum, and
 * optional init and terminate callbacks, and handles of that type are then created, checked,
 * resized and deleted. As these tests use them, a handle packs the type in the bits from 26 up, a
 * check value above the slot, and the slot in the low 16 bits. A stale or forged value therefore
 * fails every lookup. Most tests use types 20 and 21 through HandleTest, whose teardown
 * unregisters both so the next test starts with neither registered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core_test_util.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"

// The font test calls this to confirm HTYPE_FONT is unregistered (0) before it registers the type
// itself.
int IsHandleTypeRegistered(int type);

namespace {
// Types no engine subsystem uses, so the tests own them.
constexpr int kType = 20;
constexpr int kOther = 21;

// The header comes first because the callbacks and CheckHandleAs reinterpret a HandleHeader
// pointer as the whole Record. sizeof(Record) is the record size each registration asks for.
struct Record {
  HandleHeader header;
  int payload;
};

class HandleTest : public ::testing::Test {
 protected:
  // Both types are unregistered whether or not the test registered them. The -1 that an
  // unregistered type returns is ignored here.
  void TearDown() override {
    UnregisterHandleType(kType);
    UnregisterHandleType(kOther);
  }
  static int Slot(int h) { return h & HANDLE_SLOT_MASK; }
};

// This test runs in a child process so that no earlier test has moved type 1's counter. Check 1
// and slot 0 give (1 << 26) | (1 << 16) = 0x04010000. Check 2 and slot 1 then give 0x04020001.
TEST(HandleFresh, FirstHandlesOfTypeOneAre0x04010000Then0x04020001) {
  // A fresh process: the check counter of type 1 has never moved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style re-executes the test binary for the child. _Exit turns the comparison
  // into the exit code without running destructors.
  EXPECT_EXIT(
      {
        RegisterHandleType(HTYPE_GRAPHIC, sizeof(Record), 32768, nullptr, nullptr, "グラフィック");
        int a = CreateHandle(HTYPE_GRAPHIC, -1);
        int b = CreateHandle(HTYPE_GRAPHIC, -1);
        std::_Exit(a == 0x04010000 && b == 0x04020001 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(HandleTest, SlotChoiceRisesThenGoesBelowTheLowestThenFillsHoles) {
  ASSERT_EQ(RegisterHandleType(kType, sizeof(Record), 8, nullptr, nullptr, "テスト"), 0);
  int h[8];
  for (int i = 0; i < 8; i++) {
    h[i] = CreateHandle(kType, -1);
    ASSERT_EQ(Slot(h[i]), i);
  }
  // Slots 0..7 live; free 0, 1, 2 and 5.
  for (int i : {0, 1, 2, 5}) ASSERT_EQ(DeleteHandle(h[i]), 0);
  struct Step {
    int expectedSlot;
  };
  // The top slot is the last one: below the lowest live slot while that is
  // above 0, then holes from 0.
  const Step steps[] = {{2}, {1}, {0}, {5}};
  // The highest slot, 7, is live, so nothing can go above it. The lowest live slot is 3, so slots
  // 2, 1 and 0 are handed out going down, and then the hole at 5 is filled.
  for (const Step& s : steps) EXPECT_EQ(Slot(CreateHandle(kType, -1)), s.expectedSlot);
  // All eight slots are live again, so creation fails with -1 and the count stays at 8.
  EXPECT_EQ(CreateHandle(kType, -1), -1);
  EXPECT_EQ(GetHandleCount(kType), 8);
}

TEST_F(HandleTest, AHoleIsSkippedWhileRoomRemainsAboveTheHighest) {
  RegisterHandleType(kType, sizeof(Record), 100, nullptr, nullptr, "テスト");
  int h[10];
  for (int i = 0; i < 10; i++) h[i] = CreateHandle(kType, -1);
  DeleteHandle(h[3]);
  // Slots 0..9 are live and the maximum is 100. The new handle takes slot 10 above the highest,
  // while the hole at 3 stays free.
  EXPECT_EQ(Slot(CreateHandle(kType, -1)), 10);
}

TEST_F(HandleTest, StaleAndForgedValuesAreRefusedAndChangeNothing) {
  RegisterHandleType(kType, sizeof(Record), 16, nullptr, nullptr, "テスト");
  RegisterHandleType(kOther, sizeof(Record), 16, nullptr, nullptr, "ほか");
  int a = CreateHandle(kType, -1);
  ASSERT_EQ(DeleteHandle(a), 0);
  int b = CreateHandle(kType, -1);   // takes the same slot with a new check value
  ASSERT_EQ(Slot(b), Slot(a));
  // Same slot, different check value: the deleted a no longer matches its slot.
  ASSERT_NE(b, a);
  int other = CreateHandle(kOther, -1);
  // Each value fails a different check: an old check value, negative values, unregistered or
  // mismatched types, a free slot, a slot past the maximum, and a zero check.
  const int bad[] = {a, -1, -2, 0x7FFFFFFF, static_cast<int>(0x80000000u),
                     (kType << 26) | 15,                    // free slot
                     (kType << 26) | 16,                    // slot past the maximum
                     (kType << 26) | (b & 0xFFFF),          // right slot, check 0
                     (30 << 26) | (1 << 16),                // type never registered
                     (b & ~HANDLE_TYPE_MASK) | (kOther << 26)};
  // Every accessor refuses each value, and none of these deletes lowers the count below 1.
  for (int v : bad) {
    EXPECT_EQ(GetHandleRecord(v), nullptr) << std::hex << v;
    EXPECT_EQ(DeleteHandle(v), -1) << std::hex << v;
    EXPECT_EQ(IsHandleLoading(v), -1) << std::hex << v;
    EXPECT_EQ(CheckHandle(v, kType), nullptr) << std::hex << v;
  }
  EXPECT_NE(GetHandleRecord(b), nullptr);
  EXPECT_NE(CheckHandle(other, kOther), nullptr);
  // The type passed to CheckHandle must equal the type packed in the handle.
  EXPECT_EQ(CheckHandle(other, kType), nullptr);
  EXPECT_EQ(GetHandleCount(kType), 1);
}

TEST_F(HandleTest, RecreatingAFreeValueGivesExactlyThatValue) {
  RegisterHandleType(kType, sizeof(Record), 16, nullptr, nullptr, "テスト");
  int a = CreateHandle(kType, -1);
  int b = CreateHandle(kType, -1);
  DeleteHandle(a);
  // A requested value whose slot is free is reissued exactly, check value included. A requested
  // value whose slot is live gets a fresh handle instead.
  EXPECT_EQ(CreateHandle(kType, a), a);
  EXPECT_NE(CreateHandle(kType, b), b);   // its slot is taken: a fresh handle
}

TEST_F(HandleTest, CheckValuesWrapAfter1022AndSurviveReregistering) {
  RegisterHandleType(kType, sizeof(Record), 4, nullptr, nullptr, "テスト");
  auto check = [](int h) { return (h & HANDLE_CHECK_MASK) >> HANDLE_CHECK_SHIFT; };
  int h = CreateHandle(kType, -1);
  // With a single handle reused in one slot, each delete and create pair advances the check value.
  // The 1100-iteration cap ends the loop if 1022 is never reached.
  for (int i = 0; i < 1100 && check(h) != 1022; i++) {
    DeleteHandle(h);
    h = CreateHandle(kType, -1);
  }
  ASSERT_EQ(check(h), 1022);
  DeleteHandle(h);
  // After 1022 the check value wraps to 0.
  EXPECT_EQ(check(CreateHandle(kType, -1)), 0);
  UnregisterHandleType(kType);
  RegisterHandleType(kType, sizeof(Record), 4, nullptr, nullptr, "テスト");
  // Re-registering resumes the counter rather than resetting it, so 1 follows the 0.
  EXPECT_EQ(check(CreateHandle(kType, -1)), 1);
}

int g_terminated = 0;
int KeepAlive(HandleHeader*) {
  g_terminated++;
  return 1;
}
int g_inits = 0;
// The init callback runs once per creation. Setting payload to 99 shows it receives the record
// itself.
void CountInit(HandleHeader* h) {
  g_inits++;
  reinterpret_cast<Record*>(h)->payload = 99;
}

TEST_F(HandleTest, CallbacksInitAndKeepRecords) {
  RegisterHandleType(kType, sizeof(Record), 4, CountInit, KeepAlive, "テスト");
  g_terminated = g_inits = 0;
  int h = CreateHandle(kType, -1);
  EXPECT_EQ(g_inits, 1);
  EXPECT_EQ(CheckHandleAs<Record>(h, kType)->payload, 99);
  EXPECT_EQ(DeleteHandle(h), 0);
  EXPECT_EQ(g_terminated, 1);
  EXPECT_NE(GetHandleRecord(h), nullptr);   // the callback kept it
  int lost = 0;
  // The delete writes -1 through this pointer. The callback keeps the record again, so the second
  // delete also succeeds.
  SetHandleLostFlag(h, &lost);
  DeleteHandle(h);
  EXPECT_EQ(lost, -1);
  // The kept record outlives `lost`: the teardown's delete must not write
  // into this finished frame.
  SetHandleLostFlag(h, nullptr);
}

// Filter for DeleteAllHandles: a nonzero result keeps the handle. The slot is the low bits, so
// handles in odd slots 1, 3 and 5 survive.
int KeepOdd(HandleHeader* h) { return (h->handle & 1) != 0; }

TEST_F(HandleTest, DeleteAllHonoursTheFilterAndTheListRunsNewestFirst) {
  RegisterHandleType(kType, sizeof(Record), 16, nullptr, nullptr, "テスト");
  int h[6];
  for (int i = 0; i < 6; i++) h[i] = CreateHandle(kType, -1);
  // Each new handle is linked at the front, so the node after the list head is the newest.
  HandleListNode* n = GetHandleListHead(kType)->next;
  EXPECT_EQ(n->handle, h[5]);
  EXPECT_EQ(n->next->handle, h[4]);
  EXPECT_EQ(DeleteAllHandles(kType, KeepOdd), 0);
  EXPECT_EQ(GetHandleCount(kType), 3);
  for (int i = 0; i < 6; i++) EXPECT_EQ(GetHandleRecord(h[i]) != nullptr, (i & 1) == 1);
  // kOther is not registered in this test, so the call fails.
  EXPECT_EQ(DeleteAllHandles(kOther, nullptr), -1);
}

TEST_F(HandleTest, ResizeMovesTheRecordAndKeepsItFindable) {
  RegisterHandleType(kType, sizeof(Record), 16, nullptr, nullptr, "テスト");
  int a = CreateHandle(kType, -1);
  int b = CreateHandle(kType, -1);
  int c = CreateHandle(kType, -1);
  reinterpret_cast<Record*>(GetHandleRecord(b))->payload = 1234;
  // Growing moves the record. The old payload must survive, and the handle and list must find the
  // new address.
  ASSERT_EQ(ResizeHandleRecord(b, 100000), 0);
  Record* r = CheckHandleAs<Record>(b, kType);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->payload, 1234);
  EXPECT_EQ(r->header.recordSize, 100000);
  // Resizing to the current size is accepted as a no-op success.
  EXPECT_EQ(ResizeHandleRecord(b, 100000), 0);
  EXPECT_EQ(ResizeHandleRecord(a, 4), -1);   // smaller than a header
  int seen = 0;
  // The walk ends at the first node without a record. Every node's record pointer must match a
  // fresh lookup after the move.
  for (HandleListNode* n = GetHandleListHead(kType)->next; n->record; n = n->next) {
    EXPECT_EQ(n->record, GetHandleRecord(n->handle));
    seen++;
  }
  EXPECT_EQ(seen, 3);
  DeleteHandle(c);
  // No allocator block is reported damaged after the move and the delete.
  EXPECT_EQ(CheckAllBlocks(), 0);
}

TEST_F(HandleTest, FortyFontsAreTheLimitAndTheMessageSaysSo) {
  std::string dir = MakeScratchDir("fonts");
  UseLogFolder(dir);
  ASSERT_EQ(IsHandleTypeRegistered(HTYPE_FONT), 0);
  RegisterHandleType(HTYPE_FONT, sizeof(Record), 40, nullptr, nullptr, "フォント");
  for (int i = 0; i < 40; i++) ASSERT_NE(CreateHandle(HTYPE_FONT, -1), -1);
  // The 41st creation fails and writes one log line naming the limit of 40. It is the only line in
  // the fresh log.
  EXPECT_EQ(CreateHandle(HTYPE_FONT, -1), -1);
  UnregisterHandleType(HTYPE_FONT);
  // The log file is written in CP932, so it is converted to UTF-8 before the comparison.
  std::string log = Cp932ToUtf8(ReadFileBytes(dir + "/Log.txt"));
  EXPECT_EQ(log, "0:フォントハンドルの数が限界数( 40 )に達していて新たなハンドルを作成できません\r\n");
}

TEST_F(HandleTest, RegisteringRefusesBadArgumentsAndDuplicates) {
  EXPECT_EQ(RegisterHandleType(0, sizeof(Record), 4, nullptr, nullptr, "x"), -1);
  EXPECT_EQ(RegisterHandleType(32, sizeof(Record), 4, nullptr, nullptr, "x"), -1);
  EXPECT_EQ(RegisterHandleType(kType, 4, 4, nullptr, nullptr, "x"), -1);
  EXPECT_EQ(RegisterHandleType(kType, sizeof(Record), 0x10001, nullptr, nullptr, "x"), -1);
  EXPECT_EQ(RegisterHandleType(kType, sizeof(Record), 4, nullptr, nullptr, "x"), 0);
  // A second registration of the same type is refused.
  EXPECT_EQ(RegisterHandleType(kType, sizeof(Record), 4, nullptr, nullptr, "x"), -1);
  EXPECT_EQ(CreateHandle(kOther, -1), -1);
  EXPECT_EQ(UnregisterHandleType(kOther), -1);
}

std::atomic<int> g_pendingAtTerm{-1};
// Stores the pending-load count the terminate callback sees. Returning 0 lets the record be freed.
int RecordPending(HandleHeader* h) {
  g_pendingAtTerm = h->pendingLoads;
  return 0;
}

TEST_F(HandleTest, DeletingAHandleStillBeingLoadedWaitsForTheLoad) {
  RegisterHandleType(kType, sizeof(Record), 4, nullptr, RecordPending, "テスト");
  int h = CreateHandle(kType, -1);
  static int running;   // a request the loader is working on: not cancellable
  // The handle now counts one pending load. Plain CheckHandle refuses it, and only the third
  // argument 1 accepts a loading handle.
  ASSERT_EQ(BeginHandleLoad(h, &running), 0);
  EXPECT_EQ(IsHandleLoading(h), 1);
  EXPECT_EQ(CheckHandle(h, kType), nullptr);
  EXPECT_NE(CheckHandle(h, kType, 1), nullptr);
  // The loader finishes only once the deletion has begun (it marks the lost
  // flag before it waits), so the deletion must have waited for it.
  static int lost;
  lost = 0;
  SetHandleLostFlag(h, &lost);
  std::atomic<bool> deletionBegan{false};
  // The loader ends the load only after seeing lost become -1, which the delete writes before
  // waiting. The 10-second deadline bounds the spin if that never happens.
  std::thread loader([h, &deletionBegan] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // lost is a plain int written by the deleting thread, so it is read through atomic_ref.
    while (std::atomic_ref<int>(lost).load() != -1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    deletionBegan = std::atomic_ref<int>(lost).load() == -1;
    EndHandleLoad(h);
  });
  EXPECT_EQ(DeleteHandle(h), 0);
  loader.join();
  EXPECT_TRUE(deletionBegan);
  // A count of 0 at termination shows the delete waited for EndHandleLoad before calling the
  // callback.
  EXPECT_EQ(g_pendingAtTerm.load(), 0);
  EXPECT_EQ(GetHandleRecord(h), nullptr);
}
}  // namespace
