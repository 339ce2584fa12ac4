// The engine on a person's terms: a change made only while the machine holds what the
// confirmed plan was made from, and a wait for another run's lock that can be given up; in
// either case nothing is written when the change does not go ahead.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "Engine.h"
#include "Store.h"
#include "Text.h"
#include "WayBackSupport.h"

namespace {

using namespace qordex;
using testbed::Value;

const char kDesktopKey[] = "Control Panel\\Desktop";

const ToolItem* Item(const std::string& id) {
  for (const ToolItem& item : ToolItems())
    if (ItemId(item) == id) return &item;
  return nullptr;
}

class EngineTrace : public testing::Test {
 protected:
  void SetUp() override {
    Failure failure;
    ASSERT_TRUE(engine_.Open(&failure)) << failure.Text();
    ASSERT_TRUE(Item("2.2"));
    request_.What = ChangeRequest::Optimize;
    request_.Items = {Item("2.2")};
    request_.Note = L"engine test optimize 2.2";
    menuDelay_.Put(Value::Sz("400"));
  }
  wayback::SharedStateGuard state_;
  testbed::SavedValue menuDelay_{HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"};
  Engine engine_;
  ChangeRequest request_;
};

// Between the plan and the change the value is changed, or removed: the change writes nothing,
// not even a backup or the record, and answers with the plan as it is now, which then goes
// through once it is confirmed.
TEST_F(EngineTrace, AConfirmedPlanTheMachineNoLongerHoldsWritesNothing) {
  const struct {
    const char* what;
    Value meanwhile;
    const char* says;  // in the failure
  } cases[] = {
      {"changed", Value::Sz("123"), "MenuShowDelay holds REG_SZ \"123\" now, not REG_SZ \"400\""},
      {"removed", Value::Absent(), "MenuShowDelay is absent now, not REG_SZ \"400\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    menuDelay_.Put(Value::Sz("400"));
    statefolder::Remove();
    ChangeResult confirmed, result;
    Failure failure;
    ASSERT_TRUE(engine_.Plan(request_, &confirmed, &failure)) << failure.Text();
    menuDelay_.Put(c.meanwhile);
    ChangeTerms terms;
    terms.Confirmed = &confirmed;
    EXPECT_FALSE(engine_.Change(request_, terms, &result, &failure));
    EXPECT_EQ(Failure::PlanChanged, failure.What) << failure.Text();
    EXPECT_TRUE(failure.NothingWritten);
    EXPECT_NE(std::string::npos, failure.Message.find(c.says)) << failure.Message;
    EXPECT_EQ(c.meanwhile, testbed::GetValue(HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"));
    EXPECT_EQ(std::vector<std::string>{}, statefolder::RegFiles());
    EXPECT_TRUE(result.WhatIf);
    EXPECT_EQ("", PlanDifference(result, [&] {
                ChangeResult now;
                engine_.Plan(request_, &now, &failure);
                return now;
              }())) << "the result is not the plan as it is now";

    terms.Confirmed = &result;
    ChangeResult done;
    ASSERT_TRUE(engine_.Change(request_, terms, &done, &failure)) << failure.Text();
    EXPECT_TRUE(done.Succeeded());
    EXPECT_FALSE(done.BackupFile.empty());
  }
}

// While another run holds the lock the change tells that it waits, is given up when asked,
// and writes nothing; the wait's end is told once, and a free lock is taken with no wait.
TEST_F(EngineTrace, AWaitForAnotherRunsLockThatIsGivenUpWritesNothing) {
  std::string folder = statefolder::Path();
  folder.pop_back();
  CreateDirectoryA(folder.c_str(), nullptr);
  tarnik::UniqueFileHandle held(CreateFileA((folder + "\\qordex.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held) << "cannot hold the lock";
  std::atomic<int> began{0}, ended{0}, asked{0};
  ChangeTerms terms;
  terms.Wait.Began = [&] { ++began; };
  terms.Wait.Ended = [&] { ++ended; };
  terms.Wait.GiveUp = [&] { return ++asked > 3; };  // a few steps of waiting, then given up
  ChangeResult result;
  Failure failure;
  EXPECT_FALSE(engine_.Change(request_, terms, &result, &failure));
  EXPECT_EQ(Failure::GaveUp, failure.What) << failure.Text();
  EXPECT_TRUE(failure.NothingWritten);
  EXPECT_EQ(1, began.load());
  EXPECT_EQ(1, ended.load());
  EXPECT_EQ(Value::Sz("400"), testbed::GetValue(HKEY_CURRENT_USER, kDesktopKey, "MenuShowDelay"));
  EXPECT_EQ(std::vector<std::string>{}, statefolder::RegFiles());

  held.reset();
  began = ended = asked = 0;
  ASSERT_TRUE(engine_.Change(request_, terms, &result, &failure)) << failure.Text();
  EXPECT_EQ(0, began.load()) << "a free lock was waited for";
  EXPECT_EQ(0, ended.load());
  EXPECT_TRUE(result.Succeeded());
}

// The mark a change cut short leaves in the lock's file is found by the next engine, but not
// while another run holds the lock (that run is still going); a change that ends empties it.
TEST_F(EngineTrace, TheMarkOfAChangeCutShortIsFoundUntilAChangeEnds) {
  Failure failure;
  EXPECT_FALSE(engine_.CutShortRun()) << "a mark with no store";
  ChangeResult done;
  ASSERT_TRUE(engine_.Change(request_, &done, &failure)) << failure.Text();
  EXPECT_FALSE(engine_.CutShortRun()) << "a change that ended left its mark";
  const RunMark left{L"qordexw optimize 2.2", L"2026-12-25 14:32:05", done.BackupFile, L""};
  {
    StoreLock lock;  // as the change cut short held it
    ASSERT_TRUE(lock.Acquire(&failure)) << failure.Text();
    ASSERT_TRUE(lock.Mark(left, &failure)) << failure.Text();
  }
  const std::optional<RunMark> found = engine_.CutShortRun();
  ASSERT_TRUE(found);
  EXPECT_EQ(left.Note, found->Note);
  EXPECT_EQ(left.Started, found->Started);
  EXPECT_EQ(done.BackupFile, found->Backup);
  {
    tarnik::UniqueFileHandle held(CreateFileW(WideFromAnsi(LockPath()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_FALSE(engine_.CutShortRun()) << "a run that holds the lock was taken for one cut short";
  }
  EXPECT_TRUE(engine_.CutShortRun()) << "looking for the mark took it away";
  ChangeRequest back;
  back.What = ChangeRequest::RollbackFile;
  back.File = done.BackupFile;
  ASSERT_TRUE(engine_.Change(back, &done, &failure)) << failure.Text();
  EXPECT_FALSE(engine_.CutShortRun()) << "the rollback that ended left a mark";
}

// Only a record that does not parse is damaged and moved aside; a usable one stays where it is.
TEST_F(EngineTrace, OnlyADamagedRecordIsMovedAside) {
  ChangeResult done;
  Failure failure;
  ASSERT_TRUE(engine_.Change(request_, &done, &failure)) << failure.Text();
  EXPECT_EQ(done.BackupFile, engine_.FirstBackup());
  const std::string record = OriginalsPath(), whole = wayback::ReadAll(record);
  std::wstring movedTo;
  EXPECT_FALSE(engine_.RecordDamaged(&failure));
  EXPECT_FALSE(engine_.MoveRecordAside(&movedTo, &failure));
  EXPECT_EQ(whole, wayback::ReadAll(record));

  wayback::WriteAll(record, whole.substr(0, whole.size() / 4 * 2));
  ASSERT_TRUE(engine_.RecordDamaged(&failure));
  EXPECT_NE(std::string::npos, failure.Message.find("is not usable")) << failure.Message;
  ASSERT_TRUE(engine_.MoveRecordAside(&movedTo, &failure)) << failure.Text();
  EXPECT_FALSE(PathExists(record));
  EXPECT_EQ(whole.substr(0, whole.size() / 4 * 2), wayback::ReadAll(Utf8(movedTo)));
  EXPECT_FALSE(engine_.RecordDamaged(&failure)) << "no record is no damaged record";
}

}  // namespace
