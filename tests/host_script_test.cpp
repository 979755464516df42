// Input scripts: the events each line gives, and the FILE:LINE complaint for each kind of bad line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "host/script.h"
#include "tests/harness.h"
#include "tests/temp_folder.h"

namespace {

using host::parse_script;
using host::Script;
using host::ScriptError;
using host::ScriptEvent;
using Kind = host::Input::Kind;

// The event's input, or an empty one that fails the checks on it (a screenshot has none).
const host::Input& input_of(const ScriptEvent& e) {
  static const host::Input none = host::Input::locks(false, false);
  EXPECT_NE(e.input(), nullptr) << "line " << e.line;
  return e.input() ? *e.input() : none;
}

Script parse_ok(const std::string& text) {
  auto r = parse_script(text, "in.txt");
  if (auto* e = std::get_if<ScriptError>(&r)) ADD_FAILURE() << e->message;
  return std::holds_alternative<Script>(r) ? std::get<Script>(r) : Script{};
}

// The word a key event's strokes store for the BIOS (FFFFh unless exactly one).
uint16_t word_of(const ScriptEvent& e) {
  const std::vector<uint16_t> words = testing_pc::stored_words(
      [&](pc::Machine& m) { testing_pc::strokes(m, input_of(e).strokes); });
  return words.size() == 1 ? words[0] : 0xFFFF;
}

std::vector<uint16_t> keys_of(const Script& s) {
  std::vector<uint16_t> keys;
  for (const ScriptEvent& e : s.events) {
    if (e.input() && e.input()->kind == Kind::kKeys) keys.push_back(word_of(e));
  }
  return keys;
}

TEST(HostScript, EachKindOfLineGivesItsEvent) {
  const Script s = parse_ok(
      "# a comment line\n"
      "\n"
      "   \t\n"
      "10 key Esc\n"
      "11 key Alt+130   # a comment after an event\n"
      "12 mouse 320 -5\n"
      "13 press left\n"
      "14 release right\n"
      "15 screenshot shots/frame 15.png\n"
      "16\tkey\tF1\r\n");
  ASSERT_EQ(s.events.size(), 7u);
  EXPECT_EQ(s.events[0].frame, 10u);
  EXPECT_EQ(input_of(s.events[0]).kind, Kind::kKeys);
  EXPECT_EQ(word_of(s.events[0]), 0x011B);
  EXPECT_EQ(s.events[0].line, 4u);
  EXPECT_EQ(word_of(s.events[1]), 0x0082);
  EXPECT_EQ(input_of(s.events[2]).kind, Kind::kMouse);
  EXPECT_EQ(input_of(s.events[2]).x, 320);
  EXPECT_EQ(input_of(s.events[2]).y, -5);
  EXPECT_EQ(input_of(s.events[3]).kind, Kind::kButton);
  EXPECT_EQ(input_of(s.events[3]).button, 0);
  EXPECT_TRUE(input_of(s.events[3]).down);
  EXPECT_EQ(input_of(s.events[4]).button, 1);
  EXPECT_FALSE(input_of(s.events[4]).down);
  ASSERT_NE(s.events[5].screenshot(), nullptr);
  EXPECT_EQ(s.events[5].screenshot()->file, "shots/frame 15.png");
  EXPECT_EQ(s.events[6].frame, 16u);
  EXPECT_EQ(word_of(s.events[6]), 0x3B00);
}

TEST(HostScript, TypeGivesTheRestOfTheLineKeyByKey) {
  // Everything after the blank that ends "type" is text, '#' and blanks included.
  const Script s = parse_ok("5 type Hi! a#b  \n6 type  x\n");
  EXPECT_EQ(keys_of(s), (std::vector<uint16_t>{0x2348, 0x1769, 0x0221, 0x3920, 0x1E61, 0x0423,
                                               0x3062, 0x3920, 0x3920, 0x3920, 0x2D78}));
  // Characters of code page 437 beyond ASCII come from Alt and the keypad.
  EXPECT_EQ(keys_of(parse_ok("1 type \xC3\xA9\xE2\x95\x94\n")),
            (std::vector<uint16_t>{0x0082, 0x00C9}));
}

TEST(HostScript, EventsTakeEffectByFrameThenInTheOrderWritten) {
  const Script s = parse_ok("30 key B\n10 key A\n30 key C\n20 key D\n10 key E\n");
  std::vector<std::pair<uint64_t, uint16_t>> got;
  for (const ScriptEvent& e : s.events) got.emplace_back(e.frame, word_of(e));
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, uint16_t>>{
                     {10, 0x1E61}, {10, 0x1265}, {20, 0x2064}, {30, 0x3062}, {30, 0x2E63}}));
}

TEST(HostScript, BadLinesNameFileAndLine) {
  struct Case {
    std::string line;
    std::string says;
  };
  const Case cases[] = {
      {"key Esc", "expected a frame number from 1 to 500000000, got 'key'"},
      {"0 key Esc", "expected a frame number from 1 to 500000000, got '0'"},
      {"500000001 key Esc", "got '500000001'"},
      {"-1 key Esc", "got '-1'"},
      {"1.5 key Esc", "got '1.5'"},
      {"99999999999999999999999 key Esc", "expected a frame number"},
      {"7", "an event must follow the frame number"},
      {"7 # only a comment", "an event must follow the frame number"},
      {"7 jump", "unknown event 'jump'"},
      {"7 Key Esc", "unknown event 'Key'"},
      {"7 key", "key needs one key name"},
      {"7 key Esc Enter", "key needs one key name"},
      {"7 key Escape", "unknown key name 'Escape'"},
      {"7 key Alt+0", "unknown key name 'Alt+0'"},
      {"7 key Alt+300", "unknown key name 'Alt+300'"},
      {"7 type", "type needs the text to type"},
      {"7 type \xE2\x82\xAC", "no key types this character"},
      {"7 type \xFF", "not valid UTF-8"},
      {"7 type \xC0\xA1", "not valid UTF-8"},          // an overlong '!'
      {"7 type \xE0\x81\xA1", "not valid UTF-8"},      // and in three bytes
      {"7 type \xED\xA0\x80", "not valid UTF-8"},      // a surrogate
      {"7 type \xF4\x90\x80\x80", "not valid UTF-8"},  // above U+10FFFF
      {"7 type \xF4\x8F\xBF\xBF", "no key types this character (U+10FFFF)"},
      {"7 key \x1B[31mred", "unknown key name '\\e[31mred'"},
      {"7 jump" + std::string(1'000'000, 'p'), "unknown event 'jumppp"},
      {"\xEF\xBB\xBF"
       "7 key Esc",
       "got '\\uFEFF7'"},  // a mark after the start
      {"7 type a\x01", "cannot type control character 1"},
      {"7 mouse 10", "mouse needs two coordinates"},
      {"7 mouse 10 20 30", "mouse needs two coordinates"},
      {"7 mouse x 20", "mouse: bad X coordinate 'x'"},
      {"7 mouse 10 40000", "mouse: bad Y coordinate '40000'"},
      {"7 press middle", "press needs 'left' or 'right'"},
      {"7 release", "release needs 'left' or 'right'"},
      {"7 screenshot", "screenshot needs a file name"},
      {"7 screenshot   # none", "screenshot needs a file name"},
      {"7 screenshot s.JPG",
       "screenshot writes a PNG picture (.png), not 's.JPG', which names a JPEG picture"},
      {"7 type 0123456789abcdef", "more than 15 keys in frame 7"},
  };
  for (const Case& c : cases) {
    // Good lines before the bad one, so the line number is the third.
    const auto r = parse_script("# header\n1 key Esc\n" + c.line + "\n2 key Enter\n", "my.script");
    ASSERT_TRUE(std::holds_alternative<ScriptError>(r)) << c.line;
    const std::string& m = std::get<ScriptError>(r).message;
    EXPECT_EQ(m.rfind("my.script:3: ", 0), 0u) << m;
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
    EXPECT_LT(m.size(), 160u) << m;
    for (const char ch : m) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << m;
  }
}

TEST(HostScript, AByteOrderMarkMayStartTheScript) {
  const Script s = parse_ok(
      "\xEF\xBB\xBF"
      "3 key Esc\r\n4 key Enter\r\n");
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].frame, 3u);
  EXPECT_EQ(s.events[1].line, 2u);
  EXPECT_EQ(parse_ok("\xEF\xBB\xBF# only a comment\n").events.size(), 0u);
}

TEST(HostScript, KeysOfOneFrameAreCountedAcrossLines) {
  // Fifteen keys fit the BIOS buffer; the sixteenth in the same frame, on a later line, does not.
  EXPECT_TRUE(std::holds_alternative<Script>(parse_script("4 type abcdefghijklmno\n", "s")));
  const auto r = parse_script("4 type abcdefghij\n5 key A\n4 type klmno\n4 key Esc\n", "s");
  ASSERT_TRUE(std::holds_alternative<ScriptError>(r));
  EXPECT_EQ(std::get<ScriptError>(r).message.rfind("s:4: more than 15 keys in frame 4", 0), 0u);
}

TEST(HostScript, FilesThatAreNoScriptAreRefusedByName) {
  const testing_files::TempFolder folder("host_script_");
  const std::string& dir = folder.path();
  const std::string big = folder / "big.txt", full = folder / "full.txt";
  // The largest script there may be, and one byte more.
  std::string text = "1 key Esc\n";
  text.resize(host::kMaxScriptBytes - 1, '#');
  text += '\n';
  std::ofstream(full, std::ios::binary) << text;
  std::ofstream(big, std::ios::binary) << text << '\n';
  struct Case {
    std::string path;
    std::string says;
  };
  const Case cases[] = {
      {"/nonexistent/in.txt", "/nonexistent/in.txt: cannot read: No such file or directory"},
      {dir, dir + ": cannot read: Is a directory"},
      {big, big + ": larger than 16 MiB"},
      {"/dev/zero", "/dev/zero: larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    const auto r = host::load_script(c.path);
    ASSERT_TRUE(std::holds_alternative<ScriptError>(r)) << c.path;
    EXPECT_EQ(std::get<ScriptError>(r).message.rfind(c.says, 0), 0u)
        << std::get<ScriptError>(r).message;
  }
  const auto r = host::load_script(full);
  ASSERT_TRUE(std::holds_alternative<Script>(r)) << std::get<ScriptError>(r).message;
  EXPECT_EQ(std::get<Script>(r).events.size(), 1u);
}

}  // namespace
