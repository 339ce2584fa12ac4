// Bad input at the boundary: every export over the edge values of category and item, and
// seeded random pairs. No call may crash, and the registry, c:\boot.ini and the boot store
// may change only where the catalogue says the calls made change them.
//
// A whole-registry export costs seconds, so the calls go in batches: one export before and
// one after each batch. Every line that differs must belong to a value (or a created key)
// of a pair the batch applied or restored, and each such value must end in the state the
// catalogue computes for the batch's sequence of calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "FakeProvider.h"
#include "Reliability.h"

namespace {

using reliability::Call;
using reliability::Export;
using testbed::Value;

const char kBootIniText[] =
    "[boot loader]\r\ntimeout=10\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n"
    "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"First\" /fastdetect\r\n"
    "multi(0)disk(0)rdisk(0)partition(2)\\WINDOWS=\"Second\" /fastdetect\r\n";

std::string BootIniKey(const char* section, const char* key) {
  char text[256] = {};
  GetPrivateProfileStringA(section, key, "<none>", text, sizeof text, testbed::BootIniFile::kPath);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, testbed::BootIniFile::kPath);
  return text;
}

class Boundary : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll_.module);
    if (sys_.major >= 6) {
      fake_ = std::make_unique<boottest::FakeProvider>();
      ASSERT_TRUE(fake_->Loaded());
    }
    bootIni_.Write(kBootIniText);
  }

  // Runs one batch after the whole-registry export `before`, checks what changed, and
  // leaves the export it took after the batch in `before` for the next batch.
  void RunBatch(const std::vector<Call>& calls, const std::string& label, reliability::RegistryExport& before) {
    reliability::Model model(sys_);
    std::vector<reliability::Touch> touched;
    int bootWrites = 0, bootTimeout = 30, bootIniWrites = 0;
    if (fake_) fake_->Reset();  // two entries in the display order, a timeout of 30
    const std::string bootIniBefore = bootIni_.Read();
    const DWORD start = GetTickCount();
    for (const Call& c : calls) {
      reliability::Make(dll_, c);
      ++calls_;
      model.Apply(c);
      if (c.what == reliability::exOpti || c.what == reliability::exRestore)
        for (const auto& t : reliability::TouchesOf(sys_, c.category, c.item, c.what == reliability::exOpti))
          touched.push_back(t);
      // The boot-menu item: restore writes 30, apply writes 5 when two systems boot and the
      // timeout is above 5; the boot store from version 6, c:\boot.ini (restore only) before.
      if (c.category == 1 && c.item == 6 && c.what == reliability::exRestore) {
        if (sys_.major >= 6) {
          ++bootWrites;
          bootTimeout = 30;
        } else {
          ++bootIniWrites;
        }
      }
      if (c.category == 1 && c.item == 6 && c.what == reliability::exOpti && sys_.major >= 6 && bootTimeout > 5)
        ++bootWrites, bootTimeout = 5;
    }
    callMs_ += GetTickCount() - start;
    const reliability::RegistryExport after = reliability::ExportRegistry();
    int unexplained = 0;
    for (const std::string& line : reliability::Difference(before, after)) {
      if (reliability::Explained(line, touched)) continue;
      if (++unexplained <= 20) ADD_FAILURE() << label << ": a change no call of the batch explains: " << line;
    }
    for (const auto& [where, value] : model.Expected()) {
      const auto& [root, key, name, view] = where;
      EXPECT_EQ(testbed::GetValue(root, key, name, view), value) << label << ": " << key << "\\" << name;
    }
    if (fake_) {
      EXPECT_EQ(fake_->WriteCount(), bootWrites) << label << ": timeout writes to the boot store";
      if (bootWrites > 0) {
        EXPECT_EQ(fake_->LastWritten(), bootTimeout) << label;
      }
      EXPECT_EQ(fake_->LiveObjects(), 0) << label << ": automation objects left alive";
      EXPECT_EQ(fake_->ReleasedOutsideCom(), 0) << label;
    }
    if (bootIniWrites == 0) {
      EXPECT_EQ(bootIni_.Read(), bootIniBefore) << label << ": c:\\boot.ini changed";
    } else {
      EXPECT_EQ(BootIniKey("boot loader", "timeout"), "30") << label;
      EXPECT_EQ(BootIniKey("boot loader", "default"), "multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS") << label;
      EXPECT_EQ(BootIniKey("operating systems", "multi(0)disk(0)rdisk(0)partition(2)\\WINDOWS"),
                "\"Second\" /fastdetect")
          << label;
    }
    batches_++;
    diffLines_ += reliability::Difference(before, after).size();
    before = after;
  }

  void Report(const char* what, size_t inputs) {
    std::printf("%s: %zu inputs, %d calls (%lu ms), %d batches, %zu changed export lines, all explained unless "
                "reported\n",
                what, inputs, calls_, callMs_, batches_, diffLines_);
  }

  reliability::HostLikeProcess host_;
  testbed::BootIniFile bootIni_;
  testbed::TarnikDll dll_;
  reliability::System sys_ = reliability::ThisSystem();
  std::unique_ptr<boottest::FakeProvider> fake_;
  int calls_ = 0, batches_ = 0;
  DWORD callMs_ = 0;
  size_t diffLines_ = 0;
};

TEST_F(Boundary, EveryExportOverTheEdgeValues) {
  std::vector<Call> calls;
  for (Export e : {reliability::exNeed, reliability::exOpti, reliability::exRestore})
    for (int category : testbed::EdgeNumbers())
      for (int item : testbed::EdgeNumbers()) calls.push_back({e, category, item});
  calls.push_back({reliability::exMultiOS, 0, 0});
  reliability::RegistryExport before = reliability::ExportRegistry();
  RunBatch(calls, "edge values", before);
  Report("edge values", calls.size());
}

// Categories and items near the listed ones most of the time, any 32-bit number otherwise.
TEST_F(Boundary, SeededRandomPairs) {
  constexpr unsigned kSeed = 20240607;
  constexpr int kPairs = 10000, kBatch = 5000;
  std::mt19937 random(kSeed);
  auto Number = [&](int low, int high) {
    if (random() % 10 < 6) return std::uniform_int_distribution<int>(low, high)(random);
    return static_cast<int>(random());
  };
  reliability::RegistryExport before = reliability::ExportRegistry();
  for (int start = 0; start < kPairs; start += kBatch) {
    std::vector<Call> calls;
    for (int i = start; i < start + kBatch; ++i) {
      const int category = Number(-2, 6), item = Number(-2, 9);
      const Export e = i % 100 == 99 ? reliability::exMultiOS : static_cast<Export>(random() % 3);
      calls.push_back({e, category, item});
    }
    RunBatch(calls, "seed " + std::to_string(kSeed) + ", pairs from " + std::to_string(start), before);
  }
  Report("random pairs", kPairs);
}

}  // namespace
