#include "tray/frm_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "icon/count_art.h"
#include "icon/ico.h"
#include "tray/count_words.h"
#include "tests/core/doubles.h"
#include "tests/counter/counter_reader.h"
#include "tests/core/frm_main_probe.h"

namespace tarmolin {
namespace {

using test::FakePlatform;
using test::FakeWindow;
using test::PatternHead;
using test::ProcessEnded;
using test::RecordingTray;

struct Rig {
  std::vector<std::string> trace;
  FakePlatform platform;
  FakeWindow window{platform, trace};
  RecordingTray tray;
  int aboutShown = 0;
  FrmMain frm{platform, tray, window, [this] {
                ++aboutShown;
                trace.push_back("about");
              }};
  Rig() {
    platform.files.files["/app/h.dat"] = PatternHead();
    platform.trace = &trace;
    tray.trace = &trace;
    window.ink[0][0] = true;
  }
  bool IconFileExists() { return platform.files.Exists("/tmp/trm-4242.ico"); }
  std::size_t Count(const std::string& entry) {
    return static_cast<std::size_t>(std::count(trace.begin(), trace.end(), entry));
  }
  // Runs the close path; the platform double throws where the process ends.
  void Close() { EXPECT_THROW(frm.Unload(), ProcessEnded); }
};

std::vector<std::string> Without(std::vector<std::string> v, const std::string& prefix) {
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }),
          v.end());
  return v;
}

TEST(CounterText, PlainDigitsWithoutSeparators) {
  const struct {
    double v;
    const char* text;
  } cases[] = {{0, "0"}, {1, "1"}, {99, "99"}, {100, "100"}, {1000, "1000"},
               {1000000, "1000000"}, {123456789, "123456789"}};
  for (const auto& c : cases) EXPECT_EQ(CounterText(c.v), c.text);
}

TEST(TimerInterval, OnlyATestSettingInRangeShortensIt) {
  const struct {
    const char* env;  // nullptr: not set
    int ms;
  } cases[] = {{nullptr, 59990}, {"", 59990},     {"10", 10},      {"250", 250},
               {"59990", 59990}, {"9", 59990},    {"0", 59990},    {"-5", 59990},
               {"60000", 59990}, {"12ms", 59990}, {"abc", 59990}};
  const auto set = [](const char* value) {
#ifdef _WIN32
    _putenv_s("TARMOLIN_TEST_TICK_MS", value ? value : "");  // "" removes it
#else
    if (value)
      setenv("TARMOLIN_TEST_TICK_MS", value, 1);
    else
      unsetenv("TARMOLIN_TEST_TICK_MS");
#endif
  };
  for (const auto& c : cases) {
    set(c.env);
    EXPECT_EQ(TimerIntervalMs(), c.ms) << (c.env ? c.env : "(unset)");
  }
  set(nullptr);
}

// The trace's entries for what a user can see: the tray calls and the icon
// file's life, in order. How the count is drawn is left to the drawing
// tests, so a change there does not fail the order checks.
std::vector<std::string> Seen(const std::vector<std::string>& trace) {
  std::vector<std::string> seen;
  for (const std::string& t : trace)
    for (const char* kind : {"nim ", "write ", "load ", "del "})
      if (t.rfind(kind, 0) == 0) seen.push_back(t);
  return seen;
}

TEST(FrmMain, LoadRegistersThenFetchesTempThenTicksOnce) {
  Rig r;
  r.platform.files.trace = &r.trace;
  r.frm.Form_Load();
  const std::string file = "/tmp/trm-4242.ico";
  // Added with the design-time icon; the first count's file written, made
  // the icon, handed to the tray, then deleted.
  EXPECT_EQ(Seen(r.trace),
            (std::vector<std::string>{"nim add", "del " + file, "write " + file,
                                      "load " + file, "nim modify", "del " + file}));
  EXPECT_EQ(r.window.lastPrinted, "<1");
  EXPECT_EQ(FrmMainProbe::Tag(r.frm), "1");
  EXPECT_EQ(FrmMainProbe::TmpPath(r.frm), "/tmp/");
  EXPECT_FALSE(r.IconFileExists());
}

TEST(FrmMain, RecordHoldsTheSevenFieldsAndTheTooltip) {
  Rig r;
  r.frm.Form_Load();
  ASSERT_EQ(r.tray.Ops(), (std::vector<std::uint32_t>{kNimAdd, kNimModify}));
  const TrayData& add = r.tray.calls[0].data;
  EXPECT_EQ(add.cbSize, sizeof(TrayData));
  EXPECT_EQ(add.hWnd, r.window.PichookHWnd());  // pichook, not the main window
  EXPECT_EQ(add.uID, 1u);
  EXPECT_EQ(add.uFlags, 7u);
  EXPECT_EQ(add.uCallbackMessage, 512u);
  EXPECT_EQ(add.hIcon, r.window.designIcon);
  const std::string tip = "Tarmolin - tyle minut tw\xC3\xB3j komputer \"chodzi\"";
  EXPECT_EQ(std::string(add.szTip), tip);
  for (std::size_t i = tip.size() + 1; i < sizeof add.szTip; ++i) ASSERT_EQ(add.szTip[i], ' ') << i;
  // The refresh changes the icon, and says the count drawn ("<1") in words
  // on the tooltip's second line.
  TrayData mod = r.tray.calls[1].data;
  EXPECT_EQ(mod.hIcon, 200u);
  const std::string words = tip + "\nmniej ni\xC5\xBC minuta";
  EXPECT_EQ(std::string(mod.szTip), words);
  for (std::size_t i = words.size() + 1; i < sizeof mod.szTip; ++i) ASSERT_EQ(mod.szTip[i], ' ') << i;
  mod.hIcon = add.hIcon;
  std::memcpy(mod.szTip, add.szTip, sizeof mod.szTip);
  EXPECT_EQ(std::memcmp(&mod, &add, sizeof mod), 0);
}

TEST(CountWords, PolishFormsOfMinute) {
  const struct {
    double count;
    const char* words;
  } cases[] = {
      {0, "mniej ni\xC5\xBC minuta"}, {1, "1 minuta"}, {2, "2 minuty"}, {4, "4 minuty"},
      {5, "5 minut"}, {11, "11 minut"}, {12, "12 minut"}, {14, "14 minut"},
      {21, "21 minut"}, {22, "22 minuty"}, {24, "24 minuty"}, {25, "25 minut"},
      {101, "101 minut"}, {102, "102 minuty"}, {111, "111 minut"}, {112, "112 minut"},
      {113, "113 minut"}, {122, "122 minuty"}, {1000000, "1000000 minut"},
      {1000001, "1000001 minut"}, {1000003, "1000003 minuty"}, {1000013, "1000013 minut"},
      {9999999994, "9999999994 minuty"}};
  for (const auto& c : cases) EXPECT_EQ(CountWords(c.count), c.words) << c.count;
}

// Each tick's refresh says the count the icon shows; the longest words a
// count of up to ten digits takes still fit the field in UTF-8 (63 bytes).
TEST(FrmMain, TooltipSaysTheDrawnCountInWordsEachTick) {
  Rig r;
  r.frm.Form_Load();
  const std::string usual = std::string(kTooltip) + "\n";
  const struct {
    int tick;
    const char* words;
  } expected[] = {{1, "1 minuta"}, {3, "3 minuty"}, {22, "22 minuty"}, {112, "112 minut"}};
  int done = 0;
  for (const auto& e : expected) {
    while (done < e.tick) {
      r.frm.Timer1_Timer();
      ++done;
    }
    EXPECT_EQ(r.tray.calls.back().op, kNimModify);
    EXPECT_EQ(std::string(r.tray.calls.back().data.szTip), usual + e.words);
  }
  const std::string longest = usual + CountWords(9999999992);
  EXPECT_EQ(longest.size(), sizeof r.tray.calls.back().data.szTip - 1);
}

TEST(FrmMain, TicksDrawTheCountBeforeTheIncrease) {
  Rig r;
  r.frm.Form_Load();
  struct Expect {
    int tick;            // timer events after the load
    const char* printed;
    int size;
  };
  const Expect expected[] = {{1, "1", 20}, {99, "99", 20}, {100, "100", 16}, {1000, "1000", 16}};
  int done = 0;
  for (const Expect& e : expected) {
    while (done < e.tick) {
      r.frm.Timer1_Timer();
      ++done;
    }
    EXPECT_EQ(r.window.lastPrinted, e.printed);
    EXPECT_EQ(r.window.lastFontSize, e.size) << e.printed;
    EXPECT_EQ(FrmMainProbe::Tag(r.frm), CounterText(e.tick + 1));
  }
  EXPECT_FALSE(r.IconFileExists());
  // Every replaced icon was released except the one in use.
  EXPECT_EQ(r.window.released.size(), 1000u);
  EXPECT_TRUE(r.platform.diagnostics.empty());
}

TEST(FrmMain, TickNestedInsideAnotherRunsWholeAndCountsTwice) {
  for (int nestAt : {0, 1}) {  // the tick's first or second DoEvents
    Rig r;
    r.frm.Form_Load();
    r.trace.clear();
    std::function<void()> nest = [&r] { r.frm.Timer1_Timer(); };
    if (nestAt == 0) {
      r.platform.onDoEvents = nest;
    } else {
      r.platform.onDoEvents = [&r, nest] { r.platform.onDoEvents = nest; };
    }
    r.frm.Timer1_Timer();
    EXPECT_EQ(FrmMainProbe::Tag(r.frm), "3") << nestAt;
    EXPECT_EQ(r.Count("print 1"), 1u) << nestAt;
    EXPECT_EQ(r.Count("print 2"), 1u) << nestAt;
    // The outer tick's refresh carries the inner one's icon: the words
    // follow that drawing, not the outer tick's own count.
    EXPECT_EQ(std::string(r.tray.calls.back().data.szTip),
              std::string(kTooltip) + "\n2 minuty") << nestAt;
    EXPECT_FALSE(r.IconFileExists()) << nestAt;
    EXPECT_TRUE(r.platform.diagnostics.empty()) << nestAt;
  }
}

// The inner tick draws over the outer one's count before the outer one
// samples pichook: the tray's other sizes must show what the icon file
// shows, the inner count, at the end of both.
TEST(FrmMain, NestedTickLeavesTheTrayOnTheCountPichookHolds) {
  Rig r;
  r.frm.Form_Load();
  r.platform.onDoEvents = [&r] { r.frm.Timer1_Timer(); };
  r.frm.Timer1_Timer();
  ASSERT_EQ(r.Count("print 2"), 1u);
  ASSERT_TRUE(r.window.painter);
  const std::vector<Colour> shown = r.window.painter(16);
  const std::vector<std::uint8_t> inner = DrawCount("2", 16);
  ASSERT_EQ(shown.size(), inner.size());
  for (std::size_t i = 0; i < shown.size(); ++i)
    ASSERT_EQ(shown[i] != CodeColour(kPaperCode), inner[i] == 1) << "pixel " << i;
}

// The text the shell shows: szTip up to its NUL, the rest of the field
// spaces.
std::string Tip(const TrayData& d) {
  const std::string tip(d.szTip);
  for (std::size_t i = tip.size() + 1; i < sizeof d.szTip; ++i)
    if (d.szTip[i] != ' ') return "<field not padded at " + std::to_string(i) + ">";
  return tip;
}

// Someone else posting timer messages by the thousand: ticks still start
// inside another tick's pending-events steps, but never more than
// kMaxTickDepth deep; the deeper ones are dropped whole.
TEST(FrmMain, FloodOfTicksNestsOnlyToTheFixedDepth) {
  for (int nestAt : {0, 1}) {  // every first, or every second DoEvents
    Rig r;
    r.frm.Form_Load();
    r.trace.clear();
    // Each pending-events step delivers what is waiting, as the real one
    // does: timer events until all 5,000 are used up.
    int offered = 0;
    std::function<void()> flood;
    flood = [&] {
      while (offered < 5000) {
        ++offered;
        r.platform.onDoEvents = flood;
        r.frm.Timer1_Timer();
      }
    };
    r.platform.onDoEvents = nestAt == 0 ? flood : [&] { r.platform.onDoEvents = flood; };
    r.frm.Timer1_Timer();
    r.platform.onDoEvents = nullptr;
    EXPECT_EQ(offered, 5000) << nestAt;
    // The outer tick and kMaxTickDepth - 1 nested ones ran, each whole.
    const std::size_t ran = r.Count("copy");
    EXPECT_EQ(ran, static_cast<std::size_t>(kMaxTickDepth)) << nestAt;
    EXPECT_EQ(FrmMainProbe::Tag(r.frm), CounterText(1 + ran)) << nestAt;
    EXPECT_EQ(r.Count("nim modify"), ran) << nestAt;
    EXPECT_EQ(r.tray.calls.back().data.hIcon, r.window.IconHandle()) << nestAt;
    EXPECT_FALSE(r.IconFileExists()) << nestAt;
    EXPECT_TRUE(r.platform.diagnostics.empty()) << nestAt;
    // Ticks come again once the flood is over.
    r.frm.Timer1_Timer();
    EXPECT_EQ(FrmMainProbe::Tag(r.frm), CounterText(2 + ran)) << nestAt;
  }
}

// A second close while the first unload lets pending events run (two
// WM_CLOSE, WM_CLOSE then the session's end, a signal during a menu
// close) is ignored: the icon goes once, the first unload ends the process.
TEST(FrmMain, SecondCloseDuringTheUnloadIsIgnored) {
  for (int at : {0, 1}) {  // the unload's first or second DoEvents
    Rig r;
    r.frm.Form_Load();
    r.trace.clear();
    int inner = 0;
    const std::function<void()> again = [&] {
      ++inner;
      r.frm.Unload();  // returns: nothing to do
    };
    r.platform.onDoEvents = at == 0 ? again : [&] { r.platform.onDoEvents = again; };
    r.Close();
    EXPECT_EQ(inner, 1) << at;
    EXPECT_EQ(Without(r.trace, "doevents"),
              (std::vector<std::string>{"nim delete", "timer off", "end"}))
        << at;
  }
}

// Each running copy keeps an icon file of its own in the shared folder.
TEST(FrmMain, IconFileIsNamedAfterTheProcess) {
  Rig a, b;
  b.platform.pid = 77;
  a.frm.Form_Load();
  b.frm.Form_Load();
  EXPECT_EQ(a.platform.files.log[1], "write /tmp/trm-4242.ico");
  EXPECT_EQ(b.platform.files.log[1], "write /tmp/trm-77.ico");
  EXPECT_EQ(Seen(b.trace)[1], "load /tmp/trm-77.ico");
  EXPECT_EQ(IconFileName(4294967295ul), "trm-4294967295.ico");
}

TEST(FrmMain, FailingTickKeepsTheIconSaysSoInTheTooltipAndRecovers) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> breakIt, fixIt;
    const char* tip;
  };
  const Case cases[] = {
      {"missing head", [](Rig& r) { r.platform.files.files.erase("/app/h.dat"); },
       [](Rig& r) { r.platform.files.files["/app/h.dat"] = PatternHead(); },
       "Tarmolin - b\xC5\x82\xC4\x85" "d: brak pliku h.dat"},
      {"short head", [](Rig& r) { r.platform.files.files["/app/h.dat"] = PatternHead(100); },
       [](Rig& r) { r.platform.files.files["/app/h.dat"] = PatternHead(); },
       "Tarmolin - b\xC5\x82\xC4\x85" "d: z\xC5\x82y plik h.dat"},
      {"full disk", [](Rig& r) { r.platform.files.failWrites = true; },
       [](Rig& r) { r.platform.files.failWrites = false; },
       "Tarmolin - b\xC5\x82\xC4\x85" "d: nie mo\xC5\xBCna zapisa\xC4\x87 ikony"},
      {"icon not loadable", [](Rig& r) { r.window.failLoad = true; },
       [](Rig& r) { r.window.failLoad = false; },
       "Tarmolin - b\xC5\x82\xC4\x85" "d: nie mo\xC5\xBCna wczyta\xC4\x87 ikony"},
      {"no temporary folder", [](Rig& r) { r.platform.prepareFails = true; },
       [](Rig& r) { r.platform.prepareFails = false; },
       "Tarmolin - b\xC5\x82\xC4\x85" "d: brak folderu tymczasowego"},
      // The cause is named apart: what is not there, what is there but
      // will not do, and what the system would not open just now.
      {"head is a FIFO", [](Rig& r) { r.platform.files.failReads["/app/h.dat"] = FileFault::Bad; },
       [](Rig& r) { r.platform.files.failReads.clear(); },
       "Tarmolin - b\xC5\x82\xC4\x85" "d: z\xC5\x82y plik h.dat"},
      {"no descriptor for the head",
       [](Rig& r) { r.platform.files.failReads["/app/h.dat"] = FileFault::CannotOpen; },
       [](Rig& r) { r.platform.files.failReads.clear(); },
       "Tarmolin - b\xC5\x82\xC4\x85" "d: nie mo\xC5\xBCna otworzy\xC4\x87 pliku h.dat"},
      {"folder others may enter",
       [](Rig& r) { r.platform.prepareFails = true; r.platform.folderFault = FileFault::Bad; },
       [](Rig& r) { r.platform.prepareFails = false; },
       "Tarmolin - b\xC5\x82\xC4\x85" "d: z\xC5\x82y folder tymczasowy"},
      {"no descriptor for the folder",
       [](Rig& r) { r.platform.prepareFails = true; r.platform.folderFault = FileFault::CannotOpen; },
       [](Rig& r) { r.platform.prepareFails = false; },
       "Tarmolin - b\xC5\x82\xC4\x85" "d: nie mo\xC5\xBCna otworzy\xC4\x87 folderu tymczasowego"},
  };
  const std::string usual = "Tarmolin - tyle minut tw\xC3\xB3j komputer \"chodzi\"";
  for (const Case& c : cases) {
    Rig r;
    r.frm.Form_Load();
    const Handle good = r.window.IconHandle();
    const TrayData lastGood = r.tray.calls.back().data;
    c.breakIt(r);
    r.frm.Timer1_Timer();
    r.frm.Timer1_Timer();
    // One refresh, when the fault starts: the same icon, the fault's text.
    ASSERT_EQ(r.tray.Ops(), (std::vector<std::uint32_t>{kNimAdd, kNimModify, kNimModify}))
        << c.name;
    const TrayData& faulty = r.tray.calls.back().data;
    EXPECT_EQ(faulty.hIcon, good) << c.name;
    EXPECT_EQ(Tip(faulty), c.tip) << c.name;
    EXPECT_LE(std::strlen(c.tip), 63u) << c.name << ": must fit szTip in UTF-8";
    TrayData rest = faulty;
    std::memcpy(rest.szTip, lastGood.szTip, sizeof rest.szTip);
    EXPECT_EQ(std::memcmp(&rest, &lastGood, sizeof rest), 0) << c.name;
    EXPECT_EQ(Tip(FrmMainProbe::TrayRecord(r.frm)), c.tip) << c.name;  // for a re-registration
    EXPECT_EQ(r.window.IconHandle(), good) << c.name;
    EXPECT_FALSE(r.IconFileExists()) << c.name;
    ASSERT_EQ(r.platform.diagnostics.size(), 1u) << c.name;
    EXPECT_NE(r.platform.diagnostics[0].find("keeping the previous icon"), std::string::npos);
    c.fixIt(r);
    r.frm.Timer1_Timer();
    EXPECT_EQ(r.window.lastPrinted, "3") << c.name;
    EXPECT_EQ(r.tray.calls.back().op, kNimModify) << c.name;
    EXPECT_NE(r.tray.calls.back().data.hIcon, good) << c.name;
    EXPECT_EQ(Tip(r.tray.calls.back().data), usual + "\n3 minuty") << c.name;
    EXPECT_EQ(r.platform.diagnostics.size(), 2u) << c.name;  // "updated again"
    EXPECT_EQ(FrmMainProbe::Tag(r.frm), "4") << c.name;
  }
}

TEST(FrmMain, TooltipFollowsTheLatestFaultKind) {
  Rig r;
  r.frm.Form_Load();
  r.platform.files.files.erase("/app/h.dat");
  r.frm.Timer1_Timer();
  r.platform.files.files["/app/h.dat"] = PatternHead();
  r.platform.files.failWrites = true;
  r.frm.Timer1_Timer();
  ASSERT_EQ(r.tray.calls.size(), 4u);
  EXPECT_NE(Tip(r.tray.calls[2].data).find("h.dat"), std::string::npos);
  EXPECT_NE(Tip(r.tray.calls[3].data).find("zapisa"), std::string::npos);
  // The shell restarting meanwhile gets the fault's text with the icon.
  r.frm.TaskbarCreated();
  EXPECT_EQ(r.tray.calls.back().op, kNimAdd);
  EXPECT_NE(Tip(r.tray.calls.back().data).find("zapisa"), std::string::npos);
}

TEST(FrmMain, TemporaryFolderGetsOneSeparatorAndNoneMeansNoFile) {
  const struct {
    const char* dir;
    const char* tmpPath;
  } cases[] = {{"/run/user/1000", "/run/user/1000/"}, {"/tmp/", "/tmp/"}, {"", ""}};
  for (const auto& c : cases) {
    Rig r;
    r.platform.tempDir = c.dir;
    r.frm.Form_Load();
    EXPECT_EQ(FrmMainProbe::TmpPath(r.frm), c.tmpPath);
  }
  Rig r;
  r.platform.tempDir = "";
  r.frm.Form_Load();
  EXPECT_TRUE(r.platform.files.files.count("/tmp/trm-4242.ico") == 0 && r.platform.files.files.size() == 1);
  EXPECT_EQ(r.platform.diagnostics.size(), 1u);
  r.platform.tempDir = "/tmp";  // the folder appears later
  r.frm.Timer1_Timer();
  EXPECT_EQ(r.tray.Ops().back(), kNimModify);
}

TEST(FrmMain, CloseRemovesTheIconBeforeStoppingAndDeletingThenEnds) {
  Rig r;
  r.frm.Form_Load();
  r.trace.clear();
  r.Close();
  EXPECT_EQ(Without(r.trace, "doevents"),
            (std::vector<std::string>{"nim delete", "timer off", "end"}));
  const TrayData& del = r.tray.calls.back().data;
  EXPECT_EQ(del.cbSize, sizeof(TrayData));
  EXPECT_EQ(del.hWnd, 2u);
  EXPECT_EQ(del.uID, 1u);
  EXPECT_EQ(r.platform.files.log.back(), "del /tmp/trm-4242.ico");
}

// Tray calls and icon-file operations in one trace: the tick refreshes the
// tray before it deletes the file, and closing removes the icon before the
// unload deletes the file (here while a tick sits between load and delete).
TEST(FrmMain, TrayAndFileOperationsComeInOrder) {
  Rig r;
  r.platform.files.trace = &r.trace;
  r.frm.Form_Load();
  r.frm.Timer1_Timer();
  r.platform.onDoEvents = [&r] { r.platform.onDoEvents = [&r] { r.Close(); }; };
  r.frm.Timer1_Timer();
  std::vector<std::string> ops;
  std::string file;
  for (const std::string& t : r.trace) {
    const std::string kind = t.substr(0, t.find(' '));
    if (kind == "nim" || kind == "timer" || kind == "end") {
      ops.push_back(t);
    } else if (kind == "del" || kind == "write") {
      ops.push_back(kind);
      if (file.empty()) file = t.substr(kind.size() + 1);
      EXPECT_EQ(t.substr(kind.size() + 1), file) << "one icon file throughout";
    }
  }
  const std::vector<std::string> tick = {"del", "write", "nim modify", "del"};
  std::vector<std::string> expected = {"nim add"};
  expected.insert(expected.end(), tick.begin(), tick.end());  // the load's tick
  expected.insert(expected.end(), tick.begin(), tick.end());  // the first timer tick
  // The last tick wrote its file and was closed before its refresh.
  for (const char* t : {"del", "write", "nim delete", "timer off", "del", "end"})
    expected.push_back(t);
  EXPECT_EQ(ops, expected);
  EXPECT_FALSE(r.IconFileExists());
}

// The digit colour comes from the count after the tick's increase, so it
// runs one ahead of the number drawn: read from the icon bytes each tick
// writes (the top-left pixel is ink; its palette index is the high nibble
// of the top row's first byte).
TEST(FrmMain, DigitColourRunsOneCountAheadOfTheDrawnNumber) {
  const struct {
    int drawn, index;
  } cases[] = {{0, 2}, {59, 2}, {60, 13}, {88, 13}, {89, 1}};
  Rig r;
  r.frm.Form_Load();
  int drawn = 0;
  for (const auto& c : cases) {
    while (drawn < c.drawn) {
      r.frm.Timer1_Timer();
      ++drawn;
    }
    EXPECT_EQ(r.window.lastPrinted, c.drawn == 0 ? "<1" : std::to_string(c.drawn));
    ASSERT_EQ(r.window.lastIconBytes.size(), 766u);
    EXPECT_EQ(r.window.lastIconBytes[622] >> 4, c.index) << "drawn " << c.drawn;
    EXPECT_EQ(r.window.lastIconBytes[622] & 0xF, 7) << "background, drawn " << c.drawn;
    // The tray's own sizes: the same number in the same two colours.
    ASSERT_TRUE(r.window.painter);
    const std::vector<Colour> at22 = r.window.painter(22);
    const Colour ink = c.index == 2 ? 0x008000 : c.index == 13 ? 0xFF00FF : 0x000080;
    EXPECT_EQ(std::set<Colour>(at22.begin(), at22.end()), (std::set<Colour>{0xC0C0C0, ink}))
        << "drawn " << c.drawn;
    test::Rows rows(22, std::string(22, '.'));
    for (std::size_t i = 0; i < at22.size(); ++i)
      if (at22[i] == ink) rows[i / 22][i % 22] = '#';
    EXPECT_EQ(test::ReadText(rows), r.window.lastPrinted);
  }
}

TEST(FrmMain, CloseDuringATickLeavesNoFileAndNoLaterRefresh) {
  // Closed while the tick waits between loading the file and deleting it.
  Rig r;
  r.frm.Form_Load();
  r.platform.onDoEvents = [&r] { r.platform.onDoEvents = [&r] { r.Close(); }; };
  r.frm.Timer1_Timer();
  EXPECT_FALSE(r.IconFileExists());
  EXPECT_EQ(r.tray.Ops().back(), kNimDelete);
  // A timer event that was already queued does nothing after the close.
  r.frm.Timer1_Timer();
  r.frm.TaskbarCreated();
  EXPECT_EQ(r.tray.Ops().back(), kNimDelete);
  EXPECT_FALSE(r.IconFileExists());
}

TEST(FrmMain, LostTrayIconIsRegisteredAgain) {
  Rig r;
  r.frm.Form_Load();
  r.tray.failModify = true;  // the shell no longer knows the icon
  r.frm.Timer1_Timer();
  EXPECT_EQ(r.tray.Ops(), (std::vector<std::uint32_t>{kNimAdd, kNimModify, kNimModify, kNimAdd}));
  EXPECT_EQ(r.tray.calls.back().data.hIcon, r.window.IconHandle());
  r.tray.failModify = false;
  r.frm.TaskbarCreated();  // the shell restarted
  EXPECT_EQ(r.tray.Ops().back(), kNimAdd);
  EXPECT_EQ(r.tray.calls.back().data.hIcon, r.window.IconHandle());
}

// The window draws its icon again for a new tray size (the DPI changed):
// the shell gets that handle, by a refresh, or again when the tray comes
// back; before the icon is registered and after the close, nothing.
TEST(FrmMain, IconRemadeForANewTraySizeReachesTheShell) {
  Rig r;
  r.frm.IconRemade();
  EXPECT_TRUE(r.tray.calls.empty());
  r.frm.Form_Load();
  r.window.icon = 777;
  r.frm.IconRemade();
  EXPECT_EQ(r.tray.Ops().back(), kNimModify);
  EXPECT_EQ(r.tray.calls.back().data.hIcon, 777u);
  r.window.icon = 778;
  r.frm.TaskbarCreated();
  EXPECT_EQ(r.tray.Ops().back(), kNimAdd);
  EXPECT_EQ(r.tray.calls.back().data.hIcon, 778u);
  r.Close();
  const std::size_t calls = r.tray.calls.size();
  r.frm.IconRemade();
  EXPECT_EQ(r.tray.calls.size(), calls);
}

// What each mouse message number does, at two screen factors.
TEST(TrayMessages, OnlyDoubleClickAndRightReleaseAct) {
  const struct {
    double x;  // in pixels of the message number
    int about, menus;
  } cases[] = {{512, 0, 0}, {513, 0, 0}, {514, 0, 0}, {515, 1, 0}, {516, 0, 0},
               {517, 0, 1}, {518, 0, 0}, {0, 0, 0},   {65535, 0, 0},
               {515.4, 1, 0}, {515.5, 0, 0}, {516.5, 0, 0}, {517.5, 0, 0}};
  for (double tpp : {15.0, 12.0}) {
    for (const auto& c : cases) {
      Rig r;
      r.platform.tppX = tpp;
      r.frm.pichook_MouseMove(c.x * tpp);
      EXPECT_EQ(r.aboutShown, c.about) << c.x << " at " << tpp;
      EXPECT_EQ(r.Count("menu"), static_cast<std::size_t>(c.menus)) << c.x << " at " << tpp;
      EXPECT_FALSE(FrmMainProbe::Busy(r.frm));
    }
  }
}

TEST(TrayMessages, MessagesWhileBusyAreDropped) {
  Rig r;
  // While the menu is open the user double-clicks and right-clicks again.
  r.window.onMenu = [&r] {
    r.frm.pichook_MouseMove(515 * 15);
    r.frm.pichook_MouseMove(517 * 15);
    EXPECT_EQ(FrmMainProbe::LastTrayMsg(r.frm), 517);
  };
  r.frm.pichook_MouseMove(517 * 15);
  EXPECT_EQ(r.window.maxMenusOpen, 1);
  EXPECT_EQ(r.aboutShown, 0);
  EXPECT_EQ(r.window.menuItems, (std::vector<std::string>{"O programie", "Zamknij program"}));
  // Not queued for later either.
  r.frm.pichook_MouseMove(512 * 15);
  EXPECT_EQ(r.aboutShown, 0);
}

// A double-click or right-click still queued when closing has begun (a
// signal's shutdown lets pending events run) opens nothing.
TEST(TrayMessages, QueuedClicksDoNothingOnceClosingHasBegun) {
  for (int msg : {515, 517}) {
    Rig r;
    r.frm.Form_Load();
    r.platform.onDoEvents = [&r, msg] { r.frm.pichook_MouseMove(msg * 15.0); };
    r.Close();
    EXPECT_EQ(r.aboutShown, 0) << msg;
    EXPECT_EQ(r.Count("menu"), 0u) << msg;
  }
  // So does a choice from a host-drawn menu that was still queued: no About
  // window opens just before the process ends, and no second close runs.
  for (int item : {0, 1}) {
    Rig r;
    r.frm.Form_Load();
    r.platform.onDoEvents = [&r, item] { r.tray.hostChosen(item); };
    r.trace.clear();
    r.Close();
    EXPECT_EQ(r.aboutShown, 0) << item;
    EXPECT_EQ(r.Count("nim delete"), 1u) << item;
  }
}

TEST(TrayMessages, MenuItemsShowAboutOrClose) {
  Rig about;
  about.window.menuChoice = 0;
  about.frm.pichook_MouseMove(517 * 15);
  EXPECT_EQ(about.aboutShown, 1);
  EXPECT_FALSE(FrmMainProbe::Busy(about.frm));

  Rig close;
  close.frm.Form_Load();
  close.window.menuChoice = 1;
  close.trace.clear();
  EXPECT_THROW(close.frm.pichook_MouseMove(517 * 15), ProcessEnded);
  EXPECT_EQ(Without(close.trace, "doevents"),
            (std::vector<std::string>{"menu", "nim delete", "timer off", "end"}));
  EXPECT_FALSE(close.IconFileExists());
}

// A menu the tray host draws: the same two items, and a choice there runs
// the item's click once, under the same Busy rule as a tray message.
TEST(TrayMessages, HostDrawnMenuChoicesFollowTheBusyRule) {
  Rig r;
  ASSERT_TRUE(r.tray.hostChosen);
  EXPECT_EQ(r.tray.hostMenu, (std::vector<std::string>{"O programie", "Zamknij program"}));

  r.tray.hostChosen(0);
  EXPECT_EQ(r.aboutShown, 1);
  EXPECT_FALSE(FrmMainProbe::Busy(r.frm));
  for (int other : {-1, 2, 99}) r.tray.hostChosen(other);
  EXPECT_EQ(r.aboutShown, 1);
  EXPECT_EQ(r.Count("menu"), 0u);  // the program opens no menu of its own

  // While the program's own menu is open (517), a host choice is dropped,
  // not queued: neither About nor a close.
  r.window.onMenu = [&r] {
    r.tray.hostChosen(0);
    r.tray.hostChosen(1);
    EXPECT_TRUE(FrmMainProbe::Busy(r.frm));
  };
  r.frm.pichook_MouseMove(517 * 15);
  EXPECT_EQ(r.aboutShown, 1);
  EXPECT_EQ(r.tray.Ops(), (std::vector<std::uint32_t>{}));

  // Inside a tick, with the handler idle, "Zamknij program" closes at once
  // and the tick touches neither the tray nor the file afterwards.
  Rig t;
  t.frm.Form_Load();
  t.platform.onDoEvents = [&t] { t.tray.hostChosen(1); };
  t.trace.clear();
  EXPECT_THROW(t.frm.Timer1_Timer(), ProcessEnded);
  EXPECT_EQ(t.tray.Ops().back(), kNimDelete);
  EXPECT_FALSE(t.IconFileExists());
  EXPECT_EQ(t.Count("nim modify"), 0u);
}

}  // namespace
}  // namespace tarmolin
