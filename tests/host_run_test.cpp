// The runner around small probe programs: when scripted input arrives, what ends a run, what the
// exit code is, and what a run leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/runner.h"
#include "pc/api.h"
#include "pc/machine.h"
#include "tests/temp_folder.h"

namespace {

bool g_started = false;

uint64_t frame_now() {
  return pc::Machine::current()->frames_displayed();
}

// Waits for a key and returns the frame in which it arrived.
int key_probe() {
  g_started = true;
  for (;;) {
    pc::Regs r;
    r.ax = 0x0100;
    pc::intr(0x16, r);
    if (!r.zero()) return static_cast<int>(frame_now());
  }
}

// Waits for the left button and returns frame * 1000 + the pointer's x.
int mouse_probe() {
  g_started = true;
  pc::Regs r;
  r.ax = 0;
  pc::intr(0x33, r);
  for (;;) {
    r = {};
    r.ax = 3;
    pc::intr(0x33, r);
    if (r.bx & 1) return static_cast<int>(frame_now() * 1000 + r.cx);
  }
}

const char kHello[] = "hello$";
int hello_probe() {
  g_started = true;
  pc::Regs r;
  r.ax = 0x0900;
  r.data = kHello;
  pc::intr(0x21, r);
  return 7;
}

// A path in the folder of this process's files, which goes when the process ends.
std::string temp_path(const std::string& name) {
  static const testing_files::TempFolder folder("host_run_");
  return folder / name;
}

std::string write_script(const std::string& text) {
  const std::string path = temp_path("script.txt");
  std::ofstream(path) << text;
  return path;
}

int run(pc::ProgramEntry entry, std::vector<std::string> args) {
  args.insert(args.begin(), "probe");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  g_started = false;
  return host::run_program(static_cast<int>(args.size()), argv.data(), {"probe", "PROBE", entry});
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HostRun, AScriptedKeyArrivesAtTheStartOfItsFrame) {
  for (int frame : {2, 3, 40, 123}) {
    const std::string script = write_script("# probe\n" + std::to_string(frame) + " key Esc\n");
    EXPECT_EQ(run(&key_probe, {"--headless", "--input", script}), frame) << frame;
  }
}

TEST(HostRun, ScriptedMouseMovesAndButtonsReachTheDriver) {
  const std::string script = write_script("5 mouse 200 50\n9 press left\n");
  EXPECT_EQ(run(&mouse_probe, {"--headless", "--input", script}), 9 * 1000 + 200);
}

TEST(HostRun, FramesPowersOffWithExitCodeZero) {
  EXPECT_EQ(run(&key_probe, {"--headless", "--frames", "25"}), 0);
  EXPECT_TRUE(g_started);
}

TEST(HostRun, TheProgramsReturnCodeIsTheExitCodeAndTheEndScreenIsCaptured) {
  const std::string dump = temp_path("dump.txt"), shot = temp_path("end.png");
  EXPECT_EQ(run(&hello_probe, {"--headless", "--text-dump", dump, "--screenshot", shot}), 7);
  EXPECT_EQ(read_all(dump), "C:\\VUX>PROBE\nhello\nC:\\VUX>\n" + std::string(22, '\n'));
  const std::string png = read_all(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\xD0\0\0\x01\x90", 8));  // 720 x 400
  ::unlink(dump.c_str());
  ::unlink(shot.c_str());
}

TEST(HostRun, ScriptScreenshotsAreTakenOfTheirFrame) {
  const std::string a = temp_path("a.png"), b = temp_path("b.png");
  const std::string script =
      write_script("3 screenshot " + a + "\n9 screenshot " + b + "\n9 key Esc\n");
  EXPECT_EQ(run(&key_probe, {"--headless", "--input", script}), 9);
  EXPECT_EQ(read_all(a).substr(1, 3), "PNG");
  EXPECT_EQ(read_all(b).substr(1, 3), "PNG");
  ::unlink(a.c_str());
  ::unlink(b.c_str());
}

// Ends in mode 13h.
int graphics_probe() {
  g_started = true;
  pc::Regs r;
  r.ax = 0x13;
  pc::intr(0x10, r);
  return 0;
}

TEST(HostRun, AnOutputAskedForAndNotWrittenFailsTheRun) {
  struct Case {
    pc::ProgramEntry program;
    std::string script;
    std::vector<std::string> args;
    std::string says;
  };
  const std::string shot = temp_path("never.png"), dump = temp_path("never.txt");
  const Case cases[] = {
      // The program ends before the screenshot's frame.
      {&key_probe,
       "9 key Esc\n500 screenshot " + shot + "\n",
       {},
       "the run ended before frame 500; " + shot + " not written"},
      {&graphics_probe,
       "",
       {"--text-dump", dump},
       "the run ended in a graphics mode; " + dump + " not written"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--input", write_script(c.script)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(c.program, args), 1) << c.says;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "probe: " + c.says + "\n");
    EXPECT_TRUE(g_started);
  }
  EXPECT_EQ(::access(shot.c_str(), F_OK), -1);
  EXPECT_EQ(::access(dump.c_str(), F_OK), -1);
}

TEST(HostRun, ProblemsFoundBeforeThePowerOnStopTheRun) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const std::string bad_script = temp_path("bad.txt");
  std::ofstream(bad_script) << "1 key Esc\n2 kye Esc\n";
  const std::string late_shot = temp_path("late.txt");
  std::ofstream(late_shot) << "40 screenshot a.png\n41 screenshot b.png\n";
  // A descriptor open for reading only (standard input may be a terminal open for both).
  const int read_only = ::open(late_shot.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  const std::string read_only_path = "/dev/fd/" + std::to_string(read_only);
  const Case cases[] = {
      {{"--headless", "--frobnicate"}, 2},
      {{"--headless", "--frames", "x"}, 2},
      {{"--headless", "--input", bad_script}, 2},
      {{"--headless", "--input", temp_path("missing.txt")}, 2},
      {{"--headless", "--screenshot", "/nonexistent/x.png"}, 1},
      {{"--headless", "--text-dump", "/nonexistent/x.txt"}, 1},
      {{"--headless", "--wav", "/nonexistent/x.wav"}, 1},
      {{"--headless", "--wav", read_only_path}, 1},
      // A screenshot the run cannot reach, found before it starts.
      {{"--headless", "--frames", "40", "--input", late_shot}, 2},
      {{"--headless", "--input", ::testing::TempDir()}, 2},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(&key_probe, c.args), c.exit_code) << c.args[1];
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(g_started) << c.args[1];
    // One line, naming the program.
    EXPECT_EQ(err.rfind("probe: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  testing::internal::CaptureStderr();
  run(&key_probe, {"--headless", "--input", bad_script});
  EXPECT_NE(testing::internal::GetCapturedStderr().find(bad_script + ":2: unknown event 'kye'"),
            std::string::npos);
  testing::internal::CaptureStderr();
  run(&key_probe, {"--headless", "--frames", "40", "--input", late_shot});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "probe: " + late_shot +
                ":2: the screenshot of frame 41 comes after the last frame (--frames 40)\n");
  ::close(read_only);
  ::unlink(late_shot.c_str());
  ::unlink(bad_script.c_str());
}

TEST(HostRun, TwoOutputsOfOneFileAreRefusedBeforeThePowerOn) {
  // However the second path reaches the first one's file: the same name, a link, a hard link,
  // another name of one descriptor.
  const std::string dir = temp_path("same");
  ::mkdir(dir.c_str(), 0700);
  const std::string a = dir + "/a", link = dir + "/link", hard = dir + "/hard";
  std::ofstream(a) << "old";
  ::symlink(a.c_str(), link.c_str());
  ::link(a.c_str(), hard.c_str());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string fd = std::to_string(pipe_fds[1]);
  const std::string script = write_script("5 screenshot " + dir + "/new.png\n");
  struct Case {
    std::vector<std::string> args;
    std::string said;  // "" when the run must go ahead
  };
  const Case cases[] = {
      {{"--wav", dir + "/new", "--video", dir + "/new", "--video-format", "gif"},
       "--wav and --video name the same file"},
      {{"--screenshot", a, "--text-dump", link}, "--screenshot and --text-dump name the same file"},
      {{"--wav", a, "--screenshot", hard}, "--screenshot and --wav name the same file"},
      {{"--wav", "/dev/fd/" + fd, "--text-dump", "/proc/self/fd/" + fd},
       "--text-dump and --wav name the same file"},
      {{"--screenshot", dir + "/new.png", "--input", script},
       "--screenshot and " + script + ":1 name the same file"},
      // Any number of outputs may go to the null device.
      {{"--wav", "/dev/null", "--screenshot", "/dev/null"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--frames", "10"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::internal::CaptureStderr();
    const int code = run(&key_probe, args);
    const std::string err = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(c.args[1] + " " + c.args[3]);
    if (c.said.empty()) {
      EXPECT_EQ(code, 0) << err;
      continue;
    }
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(g_started);
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  EXPECT_EQ(read_all(a), "old");
  EXPECT_EQ(::access((dir + "/new").c_str(), F_OK), -1);
  EXPECT_EQ(::access((dir + "/new.png").c_str(), F_OK), -1);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  for (const std::string& f : {a, link, hard, script}) ::unlink(f.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
