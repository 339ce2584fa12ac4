// The engine as a face calls it: opened beside the library, its checks spread over threads
// answer as one by one, whose per-user settings it reaches, and a plan that stops says why.
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "Engine.h"
#include "SharedState.h"
#include "Store.h"
#include "Text.h"
#include "WayBack.h"

namespace {

using namespace qordex;

std::vector<const ToolItem*> EveryItem() {
  std::vector<const ToolItem*> items;
  for (const ToolItem& item : ToolItems()) items.push_back(&item);
  return items;
}

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    Failure failure;
    ASSERT_TRUE(engine_.Open(&failure)) << failure.Text();
  }
  Engine engine_;
};

TEST_F(EngineTest, ChecksOnSeveralThreadsAnswerAsOneByOne) {
  const std::vector<const ToolItem*> items = EveryItem();
  std::vector<ItemStatus> alone;
  for (const ToolItem* item : items) alone.push_back(engine_.StatusOf(*item));
  for (int threads : {1, 4, 8}) {
    std::mutex lock;
    std::vector<int> told(items.size(), 0);
    const std::vector<ItemStatus> spread = engine_.StatusOf(items, threads, [&](size_t i, ItemStatus s) {
      std::lock_guard<std::mutex> hold(lock);
      ++told[i];
      EXPECT_EQ(StatusName(alone[i]), std::string(StatusName(s))) << ItemId(*items[i]) << " on " << threads;
    });
    ASSERT_EQ(items.size(), spread.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(StatusName(alone[i]), std::string(StatusName(spread[i]))) << ItemId(*items[i]) << " on " << threads;
      EXPECT_EQ(1, told[i]) << ItemId(*items[i]) << ": each answer handed over once, on " << threads;
    }
  }
}

TEST_F(EngineTest, TheAccountIsTheProcessTokensUser) {
  char user[256];
  DWORD size = sizeof user;
  ASSERT_TRUE(GetUserNameA(user, &size));
  const std::string account = engine_.Account();
  const size_t slash = account.find('\\');
  ASSERT_NE(std::string::npos, slash) << account;
  EXPECT_LT(0u, slash) << account << ": a domain or machine name first";
  EXPECT_EQ(0, lstrcmpiA(user, account.substr(slash + 1).c_str())) << account;
}

TEST_F(EngineTest, APlanThatCannotBeMadeSaysWhyAndThatNothingWasWritten) {
  ChangeRequest request;
  request.What = ChangeRequest::RollbackFile;
  request.File = L"C:\\qordex-engine-test-missing.reg";
  ChangeResult plan;
  Failure failure;
  ASSERT_FALSE(engine_.Plan(request, &plan, &failure));
  EXPECT_EQ(Failure::BadInput, failure.What);
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), failure.Code);
  EXPECT_TRUE(failure.NothingWritten);
  const std::string text = failure.Text();
  EXPECT_EQ(0u, text.find("cannot open " + Utf8(request.File) + ": ")) << text;
  const std::string tail = "; no setting was changed and no backup written";
  EXPECT_EQ(text.size() - tail.size(), text.find(tail)) << text << ": the phrase once, at the end";
}

TEST_F(EngineTest, EveryValueAnItemTouchesIsNamedWithItsView) {
  size_t seen = 0;
  for (const ToolItem& item : ToolItems()) {
    const std::vector<ValueView> values = engine_.ValuesOf(item);
    seen += values.size();
    for (const ValueView& v : values) {
      // The boot-menu item's one setting, the timeout, as the library reads it; restore leaves 30 seconds.
      if (v.What.Kind == SettingKind::BootTimeout) {
        EXPECT_EQ(BootItemId(), ItemId(item));
        EXPECT_EQ(1u, values.size());
        EXPECT_EQ("boot-menu timeout", v.Path);
        EXPECT_EQ("", v.View);
        EXPECT_EQ(engine_.BootTimeout(), SecondsOf(v.Now));
        ASSERT_TRUE(v.AfterRestore);
        EXPECT_EQ(SecondsState(tarnik::kBootTimeoutRestored), *v.AfterRestore);
        continue;
      }
      EXPECT_EQ(0u, v.Path.find(RootName(v.What.Where.Root) + "\\")) << ItemId(item) << ": " << v.Path;
      EXPECT_EQ(v.What.Name, v.Path.substr(v.Path.size() - v.What.Name.size())) << v.Path;
      EXPECT_EQ(engine_.TwoViews() && IsRedirected(v.What.Where.Root, v.What.Where.Key), !v.View.empty()) << v.Path;
      EXPECT_EQ(ERROR_SUCCESS, v.ReadError) << v.Path;
    }
  }
  EXPECT_LT(20u, seen);
}

// A file is no folder: a hive file is looked for with FileExists, which reaches past
// MAX_PATH; the store's folders, and names a file or a folder may take, with PathExists.
TEST(Paths, AFileIsNoFolder) {
  const std::wstring root = L"C:\\qordex-engine-paths";
  std::wstring deep = root;
  CreateDirectoryW(root.c_str(), nullptr);
  while (deep.size() < MAX_PATH + 20) {
    deep += L"\\" + std::wstring(40, L'd');
    CreateDirectoryW(LongPath(deep).c_str(), nullptr);
  }
  const std::wstring file = deep + L"\\NTUSER.DAT", shallow = root + L"\\NTUSER.DAT";
  for (const std::wstring& f : {file, shallow}) {
    tarnik::UniqueFileHandle made(CreateFileW(LongPath(f).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(made) << GetLastError();
  }
  const struct {
    const char* what;
    std::wstring path;
    bool file, anything;
  } cases[] = {
      {"a folder", root, false, true},
      {"a file", shallow, true, true},
      {"a file deeper than MAX_PATH", file, true, true},
      {"nothing", root + L"\\missing", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.file, FileExists(c.path)) << c.what;
    if (c.path.size() < MAX_PATH) {
      EXPECT_EQ(c.anything, PathExists(c.path)) << c.what;
    }
  }
  DeleteFileW(LongPath(file).c_str());
  DeleteFileW(shallow.c_str());
  for (std::wstring d = deep; d.size() >= root.size(); d.resize(d.find_last_of(L'\\')))
    RemoveDirectoryW(LongPath(d).c_str());
}

// A backup keeps a value of up to kMaxValueBytes; one byte more refuses the plan, naming the
// value, since its prior state could not be kept.
TEST_F(EngineTest, AValueUpToTheLimitIsPlannedAndOneByteMoreIsRefused) {
  testbed::SavedValue delay(HKEY_CURRENT_USER, "Control Panel\\Desktop", "MenuShowDelay");
  ChangeRequest request;
  request.What = ChangeRequest::Optimize;
  ASSERT_TRUE(SelectItems("2.2", &request.Items));
  for (const size_t size : {kMaxValueBytes - 1, kMaxValueBytes, kMaxValueBytes + 1}) {
    delay.Put(testbed::Value::Raw(REG_BINARY, std::string(size, 'x')));
    ChangeResult plan;
    Failure failure;
    const bool planned = engine_.Plan(request, &plan, &failure);
    EXPECT_EQ(size <= kMaxValueBytes, planned) << size << " bytes: " << failure.Text();
    if (!planned)
      EXPECT_NE(std::string::npos, failure.Text().find("more than the " + std::to_string(kMaxValueBytes)))
          << failure.Text();
  }
}

// A whole file reaches its place only after it was flushed: the record of originals must not
// be a file whose name is new and whose bytes are still in the cache when the power goes. The
// calls are watched through the write's own seam; they still do the work.
std::vector<std::string> gCalls;

BOOL WINAPI WatchedFlush(HANDLE file) {
  LARGE_INTEGER size = {};
  GetFileSizeEx(file, &size);
  gCalls.push_back("flush " + std::to_string(size.QuadPart));
  return FlushFileBuffers(file);
}
BOOL WINAPI RefusedFlush(HANDLE) {
  gCalls.push_back("flush");
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}
BOOL WINAPI WatchedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const std::wstring partial = from;
  const bool beside = partial.rfind(std::wstring(to) + L".", 0) == 0;
  gCalls.push_back(std::string("move ") + (beside ? "partial" : Utf8(partial)) +
                   ((flags & MOVEFILE_WRITE_THROUGH) ? " write-through" : ""));
  return MoveFileExW(from, to, flags);
}

TEST(WholeFile, IsFlushedBeforeItIsMovedIntoPlaceAndAFailedFlushLeavesTheOldFile) {
  char temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
  const std::string path = std::string(temp) + "qordex-whole-file.reg";
  testbed::SavedFile saved(path);
  testbed::WriteFileBytes(path, "old");
  const std::string bytes(5000, 'n');

  FileCommit watched;
  watched.Flush = WatchedFlush;
  watched.Move = WatchedMove;
  gCalls.clear();
  Failure failure;
  ASSERT_TRUE(WriteWholeFile(Wide(path), bytes, true, &failure, watched)) << failure.Text();
  EXPECT_EQ((std::vector<std::string>{"flush 5000", "move partial write-through"}), gCalls);
  EXPECT_EQ(bytes, testbed::ReadFileBytes(path));

  FileCommit refused;
  refused.Flush = RefusedFlush;
  refused.Move = WatchedMove;
  gCalls.clear();
  EXPECT_FALSE(WriteWholeFile(Wide(path), "new", true, &failure, refused));
  EXPECT_EQ(std::vector<std::string>{"flush"}, gCalls) << "nothing is moved after a failed flush";
  EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), failure.Code);
  EXPECT_EQ(bytes, testbed::ReadFileBytes(path));
  const std::string partial = path + "." + std::to_string(GetCurrentProcessId()) + kPartialSuffix;
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(partial.c_str())) << partial << " was left";
}

}  // namespace
