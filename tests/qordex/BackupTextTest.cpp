// The backup text, the WOW64 path mapping, the record of originals and the command line:
// the tool's decisions, fed made-up states.
#include <gtest/gtest.h>

#include <algorithm>

// GCC 12 warns of brace-initialised tables of strings as if they were read uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "CatalogueView.h"
#include "CommandLine.h"
#include "CatalogueKeys.h"
#include "RegFormat.h"
#include "ValueBytes.h"

namespace {

using namespace qordex;

using namespace testbed::keys;


// Builds the bytes of a whole backup file: the two-byte mark FF FE of little-endian UTF-16, then
// the text. Tests that pass a literal to ParseBackup without this wrapper do so to leave the mark
// out.
std::string File(const std::wstring& text) { return "\xff\xfe" + Utf16(text); }

// ---- value lines, as the registry editor writes them ----

TEST(ValueLine, EveryFormAsTheRegistryEditorWritesIt) {
  // The expected lines were taken from Wine's `reg export` of the same values.
  const std::wstring longExpand =
      L"\"E\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,3b,00,61,00,61,00,61,00,61,00,\\\r\n"
      L"  61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,\\\r\n"
      L"  00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,\\\r\n"
      L"  61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,\\\r\n"
      L"  00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,00,00";
  // The state goes in as raw bytes or a number, and the line is the exact text expected back,
  // without a closing line break.
  struct Case {
    const char* name;
    ValueState state;
    std::wstring line;
  };
  // Raw takes the stored bytes as they are, so a terminating NUL counts only where a case appends
  // it: two zero bytes for a string, four at the end of a REG_MULTI_SZ. The wrapped case E has 7 +
  // 51 characters and a NUL, 59 in all or 118 bytes. They split into 22 bytes after the name,
  // three lines of 25 and a last one of 21. A break may therefore fall inside a character: the
  // second line ends in 61 and its 00 opens the third.
  const std::vector<Case> cases = {
      {"S", Raw(REG_SZ, Utf16(L"a\\b\"c") + std::string(2, '\0')), L"\"S\"=\"a\\\\b\\\"c\""},
      {"D", ValueState::Dword(26), L"\"D\"=dword:0000001a"},
      {"N", ValueState::Dword(0xffffffff), L"\"N\"=dword:ffffffff"},
      {"B", Raw(REG_BINARY, "\x01\x02"), L"\"B\"=hex:01,02"},
      {"M", Raw(REG_MULTI_SZ, Utf16(L"x") + std::string(2, '\0') + Utf16(L"y") + std::string(4, '\0')),
       L"\"M\"=hex(7):78,00,00,00,79,00,00,00,00,00"},
      {"E", Raw(REG_EXPAND_SZ, Utf16(L"%PATH%;" + std::wstring(51, L'a')) + std::string(2, '\0')), longExpand},
      {"Gone", ValueState::Absent(), L"\"Gone\"=-"},
      // Shapes the quoted form cannot carry exactly.
      {"NoNul", Raw(REG_SZ, Utf16(L"ab")), L"\"NoNul\"=hex(1):61,00,62,00"},
      {"Empty", Raw(REG_SZ, ""), L"\"Empty\"=hex(1):"},
      {"Tab", Raw(REG_SZ, Utf16(L"a\tb") + std::string(2, '\0')), L"\"Tab\"=hex(1):61,00,09,00,62,00,00,00"},
      {"Short", Raw(REG_DWORD, "\x01\x02"), L"\"Short\"=hex(4):01,02"},
      {"Long", Raw(REG_DWORD, "\x01\x02\x03\x04\x05"), L"\"Long\"=hex(4):01,02,03,04,05"},
      {"Q", Raw(REG_QWORD, std::string(8, '\x11')), L"\"Q\"=hex(b):11,11,11,11,11,11,11,11"},
  };
  // EXPECT rather than ASSERT lets one run report each form that differs, with its index in the
  // table.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].line, FormatValueLine(cases[i].name, cases[i].state)) << "case " << i;
}

// ---- whole files ----

KeySet Keys64() { return CatalogueKeys(true); }
// The flag says whether the system has WOW64 at all. This is the catalogue of a system with a
// single registry view, not the 32-bit view of a 64-bit system.
KeySet Keys32() { return CatalogueKeys(false); }

// The shared sample for the format, round-trip and refusal tests. They depend on its order and its
// size: one removed key, six values and the boot timeout make the 8 entries of the expected end
// line, while the note is not counted. Adding an entry here changes that count and the expected
// text.
Backup Sample() {
  Backup b;
  b.Notes = {L"made by a test"};
  b.BootTimeout = 12;
  b.RemovedKeys = {{HKLM, "SOFTWARE\\Microsoft\\Dfrg", false}};
  // The third value is the 64-bit twin of the second, and the round-trip test erases it by its
  // index. Its data starts with a zero byte, so the string needs the explicit length 2; without it
  // the literal would end at once and hold nothing. The two values of the desktop key stand
  // together and share one section in the file.
  b.Values = {
      {{HKLM, kDfrg, false}, "Enable", ValueState::Absent()},  // under the removed key: implied
      {{HKLM, kAeDebug, false}, "Auto", ValueState::Sz("1")},
      {{HKLM, kAeDebug, true}, "Auto", Raw(REG_BINARY, std::string("\x00\xff", 2))},
      {{HKCU, kDesktop, false}, "HungAppTimeout", Raw(REG_EXPAND_SZ, Utf16(L"99") + std::string(2, '\0'))},
      {{HKCU, kDesktop, false}, "AutoEndTasks", ValueState::Absent()},
      {{HKLM, kTcpip, false}, "DefaultTTL", ValueState::Dword(128)},
  };
  return b;
}

// Compares the whole file byte for byte, so line endings, blank lines and section order are part
// of the contract. A single file covers both views because places of the 32-bit view are written
// with Wow6432Node in their path. The key that was absent appears only as a comment, while its
// value still gets a deletion line that an import can carry out.
TEST(BackupFile, HeaderSectionsAndViewsAsOneImportRestoresThem) {
  const std::string bytes = FormatBackup(Sample(), true);
  const std::wstring expected =
      L"Windows Registry Editor Version 5.00\r\n\r\n"
      L"; made by a test\r\n"
      L"; boot-menu timeout: 12 seconds\r\n"
      L"; key absent before: HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Dfrg\r\n\r\n"
      L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Dfrg\\BootOptimizeFunction]\r\n"
      L"\"Enable\"=-\r\n\r\n"
      L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"
      L"\"Auto\"=\"1\"\r\n\r\n"
      L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"
      L"\"Auto\"=hex:00,ff\r\n\r\n"
      L"[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
      L"\"HungAppTimeout\"=hex(2):39,00,39,00,00,00\r\n"
      L"\"AutoEndTasks\"=-\r\n\r\n"
      L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters]\r\n"
      L"\"DefaultTTL\"=dword:00000080\r\n\r\n"
      L"; end of backup: 8 entries\r\n";
  // Both sides hold the byte-order mark and UTF-16 bytes, so this also fixes the encoding and not
  // just the text.
  EXPECT_EQ(File(expected), bytes);
  // The registry editor's import never deletes a key: no "[-" section.
  EXPECT_EQ(std::string::npos, bytes.find(Utf16(L"[-")));
}

// Writes the sample and parses it again, once for a system with two views and once for one with a
// single view. Entries are compared by position, so the order has to survive as well as the
// content.
TEST(BackupFile, ReadsBackWhatItWrote) {
  for (bool wow64 : {true, false}) {
    Backup sample = Sample();
    // The flag is cleared on all values first, which makes the two AeDebug entries name the same
    // value on a system with one view.
    if (!wow64)  // without WOW64 there is one view
      for (BackupValue& v : sample.Values) v.Where.View64 = false;
    // Index 2 is the former 64-bit AeDebug entry, now a duplicate of index 1 with different data.
    // Taking it out leaves five values, each with its own place and name. The loop above changes
    // no positions, so the index still holds.
    if (!wow64) sample.Values.erase(sample.Values.begin() + 2);
    Backup read;
    std::string error;
    // The same wow64 flag must go to the writer and to the catalogue, since it decides whether a
    // Wow6432Node path names a known key.
    ASSERT_TRUE(ParseBackup(FormatBackup(sample, wow64), CatalogueKeys(wow64), &read, &error)) << error;
    EXPECT_EQ(sample.BootTimeout, read.BootTimeout);
    EXPECT_EQ(sample.Notes, read.Notes);
    ASSERT_EQ(1u, read.RemovedKeys.size());
    EXPECT_TRUE(SamePlace(sample.RemovedKeys[0], read.RemovedKeys[0]));
    // Stops the test on a different size, because the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(sample.Values.size(), read.Values.size()) << "WOW64 " << wow64;
    for (size_t i = 0; i < read.Values.size(); ++i) {
      EXPECT_TRUE(SamePlace(sample.Values[i].Where, read.Values[i].Where)) << i;
      EXPECT_EQ(sample.Values[i].Name, read.Values[i].Name) << i;
      EXPECT_EQ(sample.Values[i].Prior, read.Values[i].Prior) << i;
    }
  }
}

// Hand-edited or re-saved text must still be readable: root, key and value names match without
// regard to case, and what comes back is the catalogue's spelling, so later comparisons by name
// work.
TEST(BackupFile, AcceptsTheRegistryEditorsOwnSpellings) {
  // LF-only lines, other case in key and value names, a note of its own.
  const std::wstring text =
      L"Windows Registry Editor Version 5.00\n\n; a user's note\n"
      L"[hkey_current_user\\control panel\\DESKTOP]\n\"menushowdelay\"=\"400\"\n\n"
      L"; end of backup: 1 entries\n";
  Backup read;
  std::string error;
  ASSERT_TRUE(ParseBackup(File(text), Keys64(), &read, &error)) << error;
  ASSERT_EQ(1u, read.Values.size());
  EXPECT_EQ("MenuShowDelay", read.Values[0].Name);  // the catalogue's spelling
  EXPECT_EQ(ValueState::Sz("400"), read.Values[0].Prior);
}

// The end line counts in words: "1 entry" is what the tool writes now; a file that says "1 entries"
// (the earlier spelling) still reads, and a count that does not match is a cut-off file either way.
TEST(BackupFile, TheEndLineCountsOneEntryInTheSingular) {
  // The boot timeout alone counts as an entry, even with no key or value in the file.
  Backup one;
  one.BootTimeout = 30;
  const std::string bytes = FormatBackup(one, true);
  // File puts the byte-order mark in front, which has no place in the middle of a file. The
  // comparison below therefore drops the first two bytes of this string and looks only at the tail
  // of the backup.
  const std::string singular = File(L"; end of backup: 1 entry\r\n");
  // Sizes are unsigned: with a backup shorter than the end line, the subtraction in the next check
  // would wrap round to a huge offset.
  ASSERT_GE(bytes.size(), singular.size() - 2);
  EXPECT_EQ(singular.substr(2), bytes.substr(bytes.size() - (singular.size() - 2)));
  Backup read;
  std::string error;
  ASSERT_TRUE(ParseBackup(bytes, Keys64(), &read, &error)) << error;
  EXPECT_EQ(std::optional<int32_t>(30), read.BootTimeout);
  // The head holds exactly one entry, so of the three end lines tried on it only the one that says
  // 1 can pass. The wording is free, the number is not.
  const std::wstring head = L"Windows Registry Editor Version 5.00\r\n\r\n; boot-menu timeout: 30 seconds\r\n\r\n";
  EXPECT_TRUE(ParseBackup(File(head + L"; end of backup: 1 entries\r\n"), Keys64(), &read, &error)) << error;
  EXPECT_FALSE(ParseBackup(File(head + L"; end of backup: 2 entry\r\n"), Keys64(), &read, &error));
  EXPECT_FALSE(ParseBackup(File(head + L"; end of backup: 0 entries\r\n"), Keys64(), &read, &error));
}

// Backups of the earlier format removed absent keys with a "[-KEY]" section; rollback still
// reads them.
TEST(BackupFile, ReadsTheEarlierRemovalSections) {
  // The section has no values, yet it counts as the one entry that the end line states.
  const std::wstring text =
      L"Windows Registry Editor Version 5.00\r\n\r\n"
      L"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Dfrg]\r\n\r\n"
      L"; end of backup: 1 entries\r\n";
  Backup read;
  std::string error;
  ASSERT_TRUE(ParseBackup(File(text), Keys64(), &read, &error)) << error;
  ASSERT_EQ(1u, read.RemovedKeys.size());
  // The parser takes Wow6432Node out of the path and keeps it as the 32-bit view, so an old
  // removal section gives the same place as the newer comment line does.
  EXPECT_TRUE(SamePlace(Place{HKLM, "SOFTWARE\\Microsoft\\Dfrg", false}, read.RemovedKeys[0]));
}

// The accepted range runs from -1 to 2147483647. Refusals come in three kinds: text of the wrong
// shape, a number beyond 32 bits, and a number that fits but lies below -1. So -2147483648 is
// refused as negative, since it still fits, while 2147483648 is refused for its size. The 22-digit
// number does not fit 64 bits either and counts as unreadable. Spaces at either end, a plus sign
// and hex digits are not tolerated.
TEST(BackupFile, TheBootMenuTimeoutIsASigned32BitNumberOfMinusOneOrMore) {
  struct Case {
    const char* text;
    std::optional<int32_t> seconds;
    // A fragment of the message expected on refusal. Accepted rows leave it empty.
    const char* reason;
  } cases[] = {
      {"30 seconds", 30, ""},
      {"0 seconds", 0, ""},
      {"-1 seconds", -1, ""},
      {"2147483647 seconds", 2147483647, ""},
      {"-5 seconds", std::nullopt, "negative"},
      {"-2147483648 seconds", std::nullopt, "negative"},
      {"99999999999 seconds", std::nullopt, "not a signed 32-bit number"},
      {"2147483648 seconds", std::nullopt, "not a signed 32-bit number"},
      {"9999999999999999999999 seconds", std::nullopt, "unreadable"},
      {"12", std::nullopt, "unreadable"},
      {" 12 seconds", std::nullopt, "unreadable"},
      {"+12 seconds", std::nullopt, "unreadable"},
      {"0x10 seconds", std::nullopt, "unreadable"},
      {"- seconds", std::nullopt, "unreadable"},
      {"12 seconds ", std::nullopt, "unreadable"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(c.seconds, ParseBootSeconds(c.text, &why)) << c.text;
    // An empty fragment is found at position 0 of any text, so for accepted rows this check passes
    // whatever the message holds.
    EXPECT_NE(std::string::npos, why.find(c.reason)) << c.text << ": " << why;
  }
  // In a file, a refused timeout names its line.
  Backup read;
  std::string error;
  EXPECT_FALSE(ParseBackup(File(L"Windows Registry Editor Version 5.00\r\n\r\n; boot-menu timeout: -5 seconds\r\n"
                                L"\r\n; end of backup: 1 entries\r\n"),
                           Keys64(), &read, &error));
  EXPECT_EQ(0u, error.find("line 3: boot-menu timeout -5 is negative")) << error;
}

// A backup is taken whole or not at all. The cases cover the encoding, the header, completeness,
// the limits of the catalogue and contradictions within a file. Each one must fail for its own
// reason, not merely fail.
TEST(BackupFile, RefusesWhatIsNotAWholeBackupOfTheCatalogue) {
  // A valid file from which the truncated cases are cut: one byte short, which splits the last
  // UTF-16 unit, then half of it, then all but the end line. The last case appends to it instead,
  // as nothing may follow the end line.
  const std::string good = FormatBackup(Sample(), true);
  const std::wstring head = L"Windows Registry Editor Version 5.00\r\n\r\n";
  // Cases with a single bad entry close with this line, so their count is right and the refusal
  // has to come from the entry itself.
  const std::wstring end1 = L"; end of backup: 1 entries\r\n";
  // The bytes are the complete input, with the mark only where File was used. The flag selects the
  // catalogue, as the same Wow6432Node path is known on one system and unknown on the other. In
  // the two cases with Dfrg and a value below it, the data \"Y\" contradicts a key listed as
  // absent; the sample shows that a deletion line in that position is accepted.
  struct Case {
    std::string bytes;
    bool wow64;
    const char* reason;
  } cases[] = {
      {"Windows Registry Editor Version 5.00\r\n\r\n", true, "byte-order mark"},
      {File(L"REGEDIT4\r\n\r\n" + end1.substr(0)), true, "first line"},
      {"", true, "byte-order mark"},
      {good.substr(0, good.size() - 1), true, "truncated"},
      {good.substr(0, good.size() / 2), true, "truncated"},
      {good.substr(0, good.find(Utf16(L"; end of backup"))), true, "truncated"},
      // The line "\"AutoEndTasks\"=-" taken out: the end line no longer counts the entries.
      {File(L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
            L"\"AutoEndTasks\"=-\r\n\r\n; end of backup: 2 entries\r\n"), true, "truncated"},
      // Cut inside a value's continued hex data.
      {File(head + L"[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"HungAppTimeout\"=hex(2):39,00,\\\r\n"), true,
       "truncated"},
      {File(head + L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]\r\n\"Auto\"=\"1\"\r\n\r\n" + end1), true,
       "outside the catalogue's keys"},
      // A real value of a catalogue key that no item touches.
      {File(head + L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"
                   L"\"Debugger\"=\"evil.exe\"\r\n\r\n" + end1), true, "outside the catalogue's values"},
      {File(head + L"[-HKEY_CURRENT_USER\\Software]\r\n\r\n" + end1), true, "outside the catalogue's keys"},
      {File(head + L"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\r\n\r\n" + end1), true, "outside the catalogue's keys"},
      {File(head + L"[HKEY_USERS\\.DEFAULT\\Control Panel\\Desktop]\r\n\"AutoEndTasks\"=-\r\n\r\n" + end1), true,
       "outside the catalogue's keys"},
      // Without WOW64 there is no Wow6432Node key to restore.
      {File(head + L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"
                   L"\"Auto\"=\"1\"\r\n\r\n" + end1), false, "outside the catalogue's keys"},
      // HKCU is not redirected: its Wow6432Node path names nothing.
      {File(head + L"[HKEY_CLASSES_ROOT\\Wow6432Node\\Control Panel\\Desktop]\r\n\"AutoEndTasks\"=-\r\n\r\n" + end1),
       true, "outside the catalogue's keys"},
      {File(head + L"\"AutoEndTasks\"=-\r\n\r\n" + end1), true, "outside any key"},
      {File(head + L"[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"AutoEndTasks\"=dword:1\r\n\r\n" + end1), true,
       "unreadable value data"},
      {File(head + L"[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\nAutoEndTasks=1\r\n\r\n" + end1), true,
       "unreadable line"},
      {File(head + L"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg]\r\n\r\n"
                   L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg\\BootOptimizeFunction]\r\n\"Enable\"=\"Y\"\r\n\r\n"
                   L"; end of backup: 2 entries\r\n"), true, "below a key the file lists as absent"},
      {File(head + L"; key absent before: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\r\n\r\n" + end1), true,
       "an absent key outside the catalogue's keys"},
      {File(head + L"; key absent before: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg\r\n\r\n"
                   L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Dfrg\\BootOptimizeFunction]\r\n\"Enable\"=\"Y\"\r\n\r\n"
                   L"; end of backup: 2 entries\r\n"), true, "below a key the file lists as absent"},
      {good + Utf16(L"[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"), true, "after the end line"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    Backup read;
    // A mark in the output object. If the parser filled it while reading and then failed, the note
    // would be gone, and a caller could end up restoring half a backup.
    read.Notes = {L"sentinel"};
    std::string error;
    EXPECT_FALSE(ParseBackup(cases[i].bytes, CatalogueKeys(cases[i].wow64), &read, &error)) << "case " << i;
    // The reason is searched for as a fragment, so the message may add a line number or a name
    // around it.
    EXPECT_NE(std::string::npos, error.find(cases[i].reason)) << "case " << i << ": " << error;
    // Messages must fit on one line, even when they concern text from the file.
    EXPECT_EQ(std::string::npos, error.find('\n')) << "case " << i;
    EXPECT_EQ(std::vector<std::wstring>{L"sentinel"}, read.Notes) << "case " << i << ": untouched on refusal";
  }
}

// ---- the WOW64 path mapping ----

TEST(EditorPath, RedirectedKeysOfThe32BitViewLieBelowWow6432Node) {
  // Each row is used in both directions: from place to path, then from the path back to a place.
  // Whether Wow6432Node appears depends on three things together: the key is redirected, the view
  // is the 32-bit one and the system has WOW64. If one of them is missing, the path is the plain
  // one.
  struct Case {
    Place where;
    bool wow64;
    const char* path;
  } cases[] = {
      {{HKLM, kAeDebug, false}, true, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"},
      {{HKLM, kAeDebug, true}, true, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"},
      {{HKLM, kAeDebug, false}, false, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"},
      {{HKCR, kMenuClass, false}, true, "HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{00021400-0000-0000-C000-000000000046}"},
      {{HKCR, kMenuClass, true}, true, "HKEY_CLASSES_ROOT\\CLSID\\{00021400-0000-0000-C000-000000000046}"},
      {{HKCR, kMenuClass, false}, false, "HKEY_CLASSES_ROOT\\CLSID\\{00021400-0000-0000-C000-000000000046}"},
      {{HKCU, kDesktop, false}, true, "HKEY_CURRENT_USER\\Control Panel\\Desktop"},
      {{HKLM, kTcpip, false}, true, "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(cases[i].path, EditorPath(cases[i].where, cases[i].wow64)) << "case " << i;
    Place back;
    ASSERT_TRUE(PlaceFromEditorPath(cases[i].path, cases[i].wow64, &back)) << "case " << i;
    // The way back cannot recover a view that the path does not show, so the result is compared
    // with the canonical place and not with the row itself. For a key that is not redirected the
    // 64-bit view is asked for here: the Tcpip row says false, but true is passed, and both name
    // the same place.
    const Place canonical = PlaceOf(cases[i].where.Root, cases[i].where.Key,
                                    cases[i].where.View64 || !IsRedirected(cases[i].where.Root, cases[i].where.Key),
                                    cases[i].wow64);
    EXPECT_TRUE(SamePlace(canonical, back)) << "case " << i << ": " << back.Key << " view64 " << back.View64;
  }
  // The two views of a key that is not redirected are one place.
  EXPECT_TRUE(SamePlace(PlaceOf(HKLM, kTcpip, true, true), PlaceOf(HKLM, kTcpip, false, true)));
  // Under WOW64 the two views of a redirected key hold separate data, so treating them as one
  // would lose the original of one of them.
  EXPECT_FALSE(SamePlace(PlaceOf(HKLM, kAeDebug, true, true), PlaceOf(HKLM, kAeDebug, false, true)));
  // Without WOW64 the view flag has no effect, even for a key that would otherwise be redirected.
  EXPECT_TRUE(SamePlace(PlaceOf(HKLM, kAeDebug, true, false), PlaceOf(HKLM, kAeDebug, false, false)));
}

// ---- the record of originals ----

TEST(Originals, AValuesFirstStateIsTheOneKept) {
  const Place desktop{HKCU, kDesktop, false};
  // This key lies below the Dfrg key that the first run lists as absent, so its value can only be
  // recorded as absent too.
  const Place dfrg{HKLM, kDfrg, false};
  Backup record;
  Backup first;
  // The first run finds an empty record, so everything it saw becomes the original state.
  first.Values = {{desktop, "MenuShowDelay", ValueState::Sz("400")}, {dfrg, "Enable", ValueState::Absent()}};
  first.RemovedKeys = {{HKLM, "SOFTWARE\\Microsoft\\Dfrg", false}};
  first.BootTimeout = 12;
  MergeOriginals(&record, first);

  // A second apply sees the optimized states; they must not replace the originals.
  Backup second;
  // Two of these values are already in the record and must be left alone. Only AutoEndTasks is
  // new, so its present state is its original, although it is seen in the second run.
  second.Values = {{desktop, "MenuShowDelay", ValueState::Sz("0")},
                   {dfrg, "Enable", ValueState::Sz("Y")},
                   {desktop, "AutoEndTasks", ValueState::Sz("0")}};
  second.BootTimeout = 5;
  MergeOriginals(&record, second);

  // The merged record is checked through a written and parsed file, which also proves that it is a
  // valid backup: the parser would refuse it if Enable had taken the state \"Y\" below the absent
  // key.
  Backup read;
  std::string error;
  ASSERT_TRUE(ParseBackup(FormatBackup(record, false), Keys32(), &read, &error)) << error;
  ASSERT_EQ(1u, read.RemovedKeys.size());
  EXPECT_EQ("SOFTWARE\\Microsoft\\Dfrg", read.RemovedKeys[0].Key);
  // Three and not five: the two repeated values were merged. Their positions below are those of
  // the file, where both desktop values come before Enable.
  ASSERT_EQ(3u, read.Values.size());
  EXPECT_EQ("MenuShowDelay", read.Values[0].Name);
  EXPECT_EQ(ValueState::Sz("400"), read.Values[0].Prior);
  EXPECT_EQ("AutoEndTasks", read.Values[1].Name);  // the file groups values by key
  EXPECT_EQ(ValueState::Sz("0"), read.Values[1].Prior);  // first touched by the second run
  EXPECT_EQ("Enable", read.Values[2].Name);
  EXPECT_EQ(ValueState::Absent(), read.Values[2].Prior);  // below the absent key
  EXPECT_EQ(12, *read.BootTimeout);
}

// The record already holds \"N\" for Enable, so the key existed when the originals were taken.
// Adding it to the removed keys later would contradict that value, and ParseBackup refuses such a
// file. The merge therefore drops both the late removal and the late absent state.
TEST(Originals, AKeyFoundMissingAfterItsValuesWereRecordedIsNotRemovedByTheRecord) {
  const Place dfrg{HKLM, kDfrg, false};
  Backup record;
  record.Values = {{dfrg, "Enable", ValueState::Sz("N")}};
  Backup later;
  later.RemovedKeys = {{HKLM, "SOFTWARE\\Microsoft\\Dfrg", false}};
  later.Values = {{dfrg, "Enable", ValueState::Absent()}};
  MergeOriginals(&record, later);
  EXPECT_TRUE(record.RemovedKeys.empty());
  ASSERT_EQ(1u, record.Values.size());
  EXPECT_EQ(ValueState::Sz("N"), record.Values[0].Prior);
}

// ---- the catalogue view ----

TEST(CatalogueView, TouchedValuesPerView) {
  struct Case {
    int category, item;
    bool wow64;
    // The order is part of the expectation. A value that is reached through both views of a key
    // that is not redirected must be listed once, as DefaultTTL is.
    std::vector<std::string> paths;  // editor path \ name
  } cases[] = {
      // Own view, then the 64-bit one, as two places only under WOW64.
      {3, 3, true,
       {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug\\Auto",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug\\Auto"}},
      {3, 3, false, {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug\\Auto"}},
      // The network check reads the 64-bit view and the set writes the own: one key, not redirected.
      {4, 1, true, {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\DefaultTTL"}},
      {3, 2, true, {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OptimalLayout\\EnableAutoLayout"}},
      {2, 5, true, {}},  // not acted on by version 6.1
  };
  const ToolItem* items[5] = {};
  // The bound repeats the number of rows in the table, as does the size of the pointer array; a
  // new row needs both raised or it is not tested.
  for (size_t i = 0; i < 5; ++i) {
    for (const ToolItem& t : ToolItems())
      if (t.Category == cases[i].category && t.Item == cases[i].item) items[i] = &t;
    // Ends the test for an unknown item before the pointer is dereferenced.
    ASSERT_TRUE(items[i]) << i;
    std::vector<std::string> paths;
    for (const Target& t : TouchedTargets(*items[i], {"7", 6, cases[i].wow64, 0x8000000}))
      paths.push_back(EditorPath(t.Where, cases[i].wow64) + "\\" + t.Name);
    EXPECT_EQ(cases[i].paths, paths) << "case " << i;
  }
}

TEST(CatalogueView, PlannedStatesResolveTheSystemsSettings) {
  // Turns the planned states of one item into lines of the form name=description, in the order
  // they are planned. An item number that is not listed also gives an empty result, so a check for
  // an empty list relies on the numbers being right.
  auto plan = [](int category, int item, bool optimize, const tarnik::TSystemFacts& facts) {
    std::vector<std::string> lines;
    for (const ToolItem& t : ToolItems())
      if (t.Category == category && t.Item == item)
        for (const PlannedState& p : PlannedStates(t, optimize, facts))
          lines.push_back(p.What.Name + "=" + DescribeValue(p.After));
    return lines;
  };
  // The last field differs between the two systems to show that it reaches the plan: 0x4000000
  // comes back as the page lock limit 67108864, and 0x800000 as 8388608.
  const tarnik::TSystemFacts seven{"7", 6, true, 0x4000000}, xp{"XP", 5, false, 0x800000};
  using L = std::vector<std::string>;
  // The extra parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ((L{"IoPageLockLimit=REG_DWORD 67108864 (0x04000000)", "LargeSystemCache=absent",
               "DisablePagingExecutive=absent"}),
            plan(1, 4, true, seven));
  EXPECT_EQ((L{"IoPageLockLimit=REG_DWORD 8388608 (0x00800000)", "LargeSystemCache=absent",
               "DisablePagingExecutive=absent"}),
            plan(1, 4, true, xp));
  EXPECT_EQ((L{"IoPageLockLimit=REG_DWORD 0 (0x00000000)"}), plan(1, 4, false, seven));  // the others are kept
  // The same restore gives different results by system: one value of 2 here, but 38 and a second
  // value planned as absent on XP.
  EXPECT_EQ((L{"Win32PrioritySeparation=REG_DWORD 2 (0x00000002)"}), plan(1, 5, false, seven));
  EXPECT_EQ((L{"Win32PrioritySeparation=REG_DWORD 38 (0x00000026)", "Win32PriorityControl=absent"}),
            plan(1, 5, false, xp));
  EXPECT_EQ((L{"WaitToKillAppTimeout=REG_SZ \"\""}), plan(1, 1, false, xp));
  EXPECT_EQ(L{}, plan(3, 1, true, xp));  // Vista and later only
  EXPECT_EQ((L{"EnableAutoLayout=REG_DWORD 1 (0x00000001)"}), plan(3, 2, true, xp));  // set on every system

  // An empty result means there is nothing to write. With both flags true, 30 becomes 5, but a
  // timeout that is already 5 needs no change, and a false second flag stops the change. When the
  // first flag is false, 3 goes back to 30 even though the second is false. The -1 stands in for
  // an empty result, so a missing plan fails the comparison.
  EXPECT_EQ(5, tarnik::PlanBootTimeout(true, true, 30).value_or(-1));
  EXPECT_FALSE(tarnik::PlanBootTimeout(true, true, 5));
  EXPECT_FALSE(tarnik::PlanBootTimeout(true, false, 30));
  EXPECT_EQ(30, tarnik::PlanBootTimeout(false, false, 3).value_or(-1));
}

TEST(CatalogueView, EveryItemOnceInOrderWithTheBootItemInItsPlace) {
  // The library's rows and the boot-menu item, each once, in category and item order.
  std::vector<std::pair<int, int>> expected{{tarnik::ocSystem, tarnik::kBootMenuItem}};
  // The library's table and the boot-menu item are kept apart, so the full list has to be put
  // together here before it can be compared.
  for (int i = 0; i < tarnik::kCatalogueSize; ++i) expected.emplace_back(tarnik::kCatalogue[i].Category, tarnik::kCatalogue[i].Item);
  // Only the expected list is sorted, by category and then by item. The tool's own list is
  // compared as it comes, so a wrong order, a gap or a duplicate there makes the test fail.
  std::sort(expected.begin(), expected.end());
  std::vector<std::pair<int, int>> listed;
  for (const ToolItem& t : ToolItems()) listed.emplace_back(t.Category, t.Item);
  EXPECT_EQ(expected, listed);
  EXPECT_EQ(std::to_string(tarnik::ocSystem) + "." + std::to_string(tarnik::kBootMenuItem), BootItemId());
}

// ---- the command line ----

TEST(CommandLine, SelectsItemsByNumberCategoryAndAll) {
  // The ids are expected in the order of the words, not in catalogue order. In the restore case
  // 2.4 comes first because it was typed first; the desktop category then adds 2.2, 2.5, 2.6 and
  // 2.7 without repeating 2.4, and 1.6 follows at the end.
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> ids;
  } cases[] = {
      {{"apply", "2.4"}, {"2.4"}},
      {{"restore", "2.4", "desktop", "1.6"}, {"2.4", "2.2", "2.5", "2.6", "2.7", "1.6"}},
      {{"apply", "system"}, {"1.1", "1.2", "1.3", "1.4", "1.5", "1.6"}},
      {{"apply", "network", "--what-if"}, {"4.1", "4.2", "4.3", "4.4", "4.5", "4.6"}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // A fresh object for each case, so items selected by an earlier row cannot show up in a later
    // one.
    Options o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(cases[i].words, &o, &error)) << i << ": " << error;
    std::vector<std::string> ids;
    for (const ToolItem* t : o.Items) ids.push_back(ItemId(*t));
    EXPECT_EQ(cases[i].ids, ids) << "case " << i;
  }
  Options o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"apply", "all", "--backup", "x.reg"}, &o, &error));
  // The word all must select as many items as the tool lists, the boot-menu item included, and an
  // option after it is still read as an option.
  EXPECT_EQ(ToolItems().size(), o.Items.size());
  EXPECT_EQ("x.reg", o.BackupFile);
}

// Covers unknown words, missing operands, options that the given command does not take and pairs
// that exclude each other. The message has to contain the word at fault or say what is missing.
TEST(CommandLine, UsageErrorsNameTheWrongWord) {
  struct Case {
    std::vector<std::string> words;
    const char* named;
  } cases[] = {
      {{}, "no command"},
      {{"frobnicate"}, "'frobnicate'"},
      {{"apply"}, "no ITEM"},
      {{"apply", "2.1"}, "'2.1'"},  // a number the desktop category does not list
      {{"apply", "2.4", "9.9"}, "'9.9'"},
      {{"restore", "desktops"}, "'desktops'"},
      {{"apply", "2.4", "--values"}, "--values"},
      {{"status", "--what-if"}, "--what-if"},
      {{"status", "2.4"}, "2.4"},
      {{"apply", "2.4", "--backup"}, "--backup"},
      {{"apply", "2.4", "--backup", "x", "--no-backup"}, "exclude"},
      {{"rollback"}, "FILE or --original"},
      {{"rollback", "a.reg", "b.reg"}, "b.reg"},
      {{"rollback", "a.reg", "--original"}, "exclude"},
      {{"help", "nothing"}, "'nothing'"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(cases[i].words, &o, &error)) << "case " << i;
    EXPECT_NE(std::string::npos, error.find(cases[i].named)) << "case " << i << ": " << error;
    // A refused line selects nothing, even if an earlier word was valid: with 2.4 followed by 9.9,
    // the good item must not remain in the options, where a caller could act on it.
    EXPECT_TRUE(o.Items.empty()) << "case " << i;
  }
}

}  // namespace
