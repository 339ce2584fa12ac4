// The library under load, in one host process: a long soak that must leak nothing (handles,
// memory, automation objects of the boot store's double), and many host threads at once,
// some in the multithreaded apartment, whose answers must be the single-threaded ones.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "FakeProvider.h"
#include "Reliability.h"

namespace {

using reliability::Call;

// A mixed load: every export over the listed items, some numbers no category lists, and the
// multi-OS test.
std::vector<Call> MixedLoad() {
  std::vector<Call> calls;
  for (int category = 0; category <= 5; ++category)
    for (int item = -1; item <= 8; ++item)
      for (reliability::Export e : {reliability::exNeed, reliability::exOpti, reliability::exNeed,
                                    reliability::exRestore})
        calls.push_back({e, category, item});
  calls.push_back({reliability::exMultiOS, 0, 0});
  return calls;
}

// Holds the workers at a point until the main thread lets them go on.
class Gate {
 public:
  explicit Gate(int parties) : parties_(parties) {}
  // Workers: arrive and wait for Open.
  void Arrive() {
    std::unique_lock<std::mutex> hold(lock_);
    const int round = round_;
    ++arrived_;
    changed_.notify_all();
    changed_.wait(hold, [&] { return round_ != round; });
  }
  // Main thread: wait until every worker has arrived.
  void AwaitAll() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return arrived_ == parties_; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    arrived_ = 0;
    ++round_;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int parties_, arrived_ = 0, round_ = 0;
};

class Load : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll_.module);
    ASSERT_TRUE(fake_.Loaded());
    if (reliability::ThisSystem().major < 6) GTEST_SKIP() << "the boot store's double serves version 6 and later";
  }
  reliability::HostLikeProcess host_;
  testbed::TarnikDll dll_;
  boottest::FakeProvider fake_;
};

TEST_F(Load, ASoakOfAHundredThousandCallsLeaksNothing) {
  // The process's heap settles over the first calls (about 150 KB more after 2,000 calls, the
  // same after 300,000: no leak, Wine's heap growing to its working size); measuring after
  // 20,000 leaves that out, and a leak of 4 bytes a call still shows over the 80,000 measured.
  constexpr int kThreads = 8, kWarmUp = 20000, kCalls = 100000;
  const std::vector<Call> load = MixedLoad();
  std::atomic<int> made{0};
  std::atomic<bool> done{false};
  Gate gate(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      size_t at = load.size() * t / kThreads;
      auto Run = [&](int upTo) {
        while (made.fetch_add(1) < upTo) reliability::Make(dll_, load[at++ % load.size()]);
        made.fetch_sub(1);
      };
      Run(kWarmUp);
      gate.Arrive();  // measured here
      Run(kCalls);
      gate.Arrive();  // and here, with every worker still alive
    });
  }
  // The double keeps a record of every call; it is cleared as the soak goes. The thread that
  // clears it lives through both measurements: an ended thread's stack stays committed for a
  // while under Wine, which would read as a megabyte of growth.
  std::thread trimmer([&] {
    while (!done) {
      Sleep(100);
      fake_.Reset();
    }
  });
  gate.AwaitAll();
  fake_.Reset();
  const uintptr_t handleBefore = reliability::NextHandleValue();
  const size_t memoryBefore = reliability::PagefileUsage();
  gate.Open();
  gate.AwaitAll();
  fake_.Reset();
  const uintptr_t handleAfter = reliability::NextHandleValue();
  const size_t memoryAfter = reliability::PagefileUsage();
  done = true;
  trimmer.join();
  gate.Open();
  for (std::thread& w : workers) w.join();

  EXPECT_EQ(made.load(), kCalls);
  // A leak in the calls would move the next free handle up by hundreds over this many calls.
  // Wine itself creates a few handles once, lazily (the wait object of a critical section the
  // first time threads contend for it), which under a loaded machine can fall inside the
  // measured stretch (one for each lock the worker threads first contend for); those few,
  // up to 16, are not a leak.
  constexpr uintptr_t kHandleStep = 4;  // handle values go up in fours
  EXPECT_LE(handleAfter, handleBefore + 16 * kHandleStep) << "the next free handle moved up: handles leaked";
  const long long growth = static_cast<long long>(memoryAfter) - static_cast<long long>(memoryBefore);
  EXPECT_LT(growth, 256 * 1024) << "PagefileUsage grew by " << growth << " bytes";
  EXPECT_EQ(fake_.LiveObjects(), 0) << "automation objects left alive";
  EXPECT_EQ(fake_.ReleasedOutsideCom(), 0);
  std::printf("soak: %d calls on %d threads (%d of them warm-up); next handle 0x%lx before and 0x%lx after; "
              "PagefileUsage %zu -> %zu (%+lld bytes); %d automation objects alive\n",
              kCalls, kThreads, kWarmUp, static_cast<unsigned long>(handleBefore),
              static_cast<unsigned long>(handleAfter), memoryBefore, memoryAfter, growth, fake_.LiveObjects());
}

TEST_F(Load, ManyHostThreadsGetTheSingleThreadedAnswers) {
  constexpr int kThreads = 8, kCallsEach = 2000;
  // A state that the load's own applies do not change: every item applied once, and the
  // boot store's timeout already at the applied 5.
  fake_.SetDisplayOrder(2);
  for (int category = 1; category <= 4; ++category)
    for (int item = 1; item <= 7; ++item) dll_.Apply(category, item);
  std::vector<Call> load;
  for (int category = 0; category <= 5; ++category)
    for (int item = -1; item <= 8; ++item)
      for (reliability::Export e : {reliability::exNeed, reliability::exOpti}) load.push_back({e, category, item});
  load.push_back({reliability::exMultiOS, 0, 0});
  std::vector<int> expected;
  for (const Call& c : load) expected.push_back(reliability::Make(dll_, c));

  std::atomic<int> mismatches{0}, made{0};
  std::mutex reportLock;
  std::vector<std::string> reports;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      // Every other thread lives in the multithreaded apartment: the boot store's own
      // initialisation then fails, and the walk goes on in the thread's apartment.
      const bool mta = t % 2 == 1;
      if (mta) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < kCallsEach; ++i) {
        const size_t at = (load.size() * t / kThreads + i) % load.size();
        const int answer = reliability::Make(dll_, load[at]);
        ++made;
        if (answer != expected[at] && ++mismatches <= 10) {
          std::lock_guard<std::mutex> hold(reportLock);
          reports.push_back(reliability::Describe(load[at]) + " on thread " + std::to_string(t) + " answered " +
                            std::to_string(answer) + ", single-threaded " + std::to_string(expected[at]));
        }
      }
      if (mta) CoUninitialize();
    });
  }
  for (std::thread& w : workers) w.join();
  for (const std::string& r : reports) ADD_FAILURE() << r;
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(fake_.LiveObjects(), 0);
  std::printf("concurrency: %d threads (%d in the multithreaded apartment), %d calls, %d answers unlike the "
              "single-threaded ones\n",
              kThreads, kThreads / 2, made.load(), mismatches.load());
}

}  // namespace
