// orvex-test-label: tsan
// The warm starter of the stand-in programs: a program it starts sees what
// a fresh `python3 script args...` sees, ends as the interpreter ends, is
// stopped and reaped through it; starts from many threads at once; direct
// starts when the starter is not there or has gone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/peers/program_env.h"
#include "tests/kit/peers/python_program.h"
#include "tests/kit/peers/python_starter.h"
#include "tests/kit/peers/whole_file.h"

namespace python_starter_test {

// Runs small Python scripts through kit::StartProgram and judges each start by the files the
// script leaves and by its wait status. The tests share one path: Scripts makes the folder and
// home, StartProgram gives a pid, EndOf waits for it, and ReadText fetches what was written. The
// starter in use is state of the whole process, set by kit::UsePythonStarter, so a test that
// switches it must use the PythonStarter fixture, which sets it back.
constexpr int kProbeWaitMs = 60000;
constexpr int kProbePollMs = 2;

// What a script sees of its start, a line each (of the environment only
// names and a digest: the test's own may hold secrets).
const char kProbeScript[] = R"(import atexit, hashlib, os, random, secrets, signal, sys, threading
import probe_sibling
out = sys.argv[sys.argv.index("--result") + 1]
lines = ["name=" + __name__, "file=" + __file__, "path0=" + sys.path[0], "cwd=" + os.getcwd(),
         "args=" + " ".join(sys.argv[1:sys.argv.index("--parent")]), "sibling=" + probe_sibling.WORD,
         "env=" + hashlib.sha256(repr(sorted(os.environ.items())).encode()).hexdigest(),
         "names=" + ",".join(sorted(n for n in os.environ if n.startswith(("LC_", "LANG", "ORVEX_", "PYTHON")))),
         "probe=" + os.environ["ORVEX_PROBE"], "home=" + os.environ["HOME"],
         "stdin=" + repr(sys.stdin.read()), "term=" + str(signal.getsignal(signal.SIGTERM)),
         "int=" + str(signal.getsignal(signal.SIGINT) is signal.default_int_handler),
         "pipe=" + str(signal.getsignal(signal.SIGPIPE)), "unbuffered=" + str(sys.stdout.write_through),
         "mask=" + str(sorted(signal.pthread_sigmask(signal.SIG_BLOCK, []))),
         "ppid=" + str(os.getppid() == int(sys.argv[sys.argv.index("--parent") + 1]))]
print("to out")
print("to err", file=sys.stderr)
def late():
    with open(out + ".thread", "w") as f:
        f.write("done")
threading.Timer(0.05, late).start()
atexit.register(lambda: open(out + ".atexit", "w").write("done"))
with open(out + ".random", "w") as f:
    f.write("%r %s" % (random.random(), secrets.token_hex(8)))
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
)";

// A folder of scripts and a home for their programs.
class Scripts {
 public:
  // The probe imports its sibling by bare name, which works only when the script's own folder is
  // on sys.path, as with a plain `python3 script`.
  Scripts() {
    kit::WriteWholeFile(Dir() + "/probe.py", kProbeScript);
    kit::WriteWholeFile(Dir() + "/probe_sibling.py", "WORD = 'sibling'\n");
  }
  std::string Dir() const { return home_.Root(); }
  std::string Write(const std::string& name, const std::string& text) const {
    kit::WriteWholeFile(Dir() + "/" + name, text);
    return Dir() + "/" + name;
  }
  const kit::ProgramHome& Home() const { return home_; }

 private:
  kit::ProgramHome home_{"orvex-starter-test-"};
};

// Waits for the program's end; its wait status, or -2 when it did not end.
int EndOf(pid_t* pid) {
  int status = -2;
  // The ready check never says yes, so only the program's end or the time-out finishes this wait.
  if (kit::WaitUntilReady(pid, [] { return false; }, kProbeWaitMs, kProbePollMs, &status) != kit::kEnded) {
    kit::StopProgram(pid, 0);
    // No exit status looks like this: WIFEXITED(-2) is false, so callers that test it fail on a
    // time-out too.
    return -2;
  }
  return status;
}

// A file that cannot be read gives "" just like an empty one, so a test may poll for a file the
// program has not written yet.
std::string ReadText(const std::string& path) {
  std::string text;
  return kit::ReadWholeFile(path, &text) ? text : std::string();
}

// Restores the starter the other tests of this program use.
class PythonStarter : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so a test that returns early does not leave its starter
  // choice to the next.
  void TearDown() override { kit::UsePythonStarter(kit::PythonStarterScript()); }
};

// The probe's report when started through the starter (through = true) or
// directly, from cwd.
std::string Probe(const Scripts& s, bool through, const std::string& tag) {
  // An empty script path selects direct starts.
  kit::UsePythonStarter(through ? kit::PythonStarterScript() : std::string());
  const std::string result = s.Dir() + "/result-" + tag;
  kit::ProgramEnv env(s.Home(), {{"ORVEX_PROBE", "a b=c"}, {"PYTHONDONTWRITEBYTECODE", "1"}});
  // "x y" and "" show whether a space or an empty argument survives the trip. The closing
  // "--parent" makes the kit append that word and the pid the program should find as its parent,
  // which the script compares with getppid().
  pid_t pid = kit::StartProgram({kit::FindPython3(), s.Dir() + "/probe.py", "--result", result, "x y", ""},
                                env.Envp(), result + ".out", result + ".err", "--parent");
  EXPECT_GT(pid, 0);
  // Asked before EndOf, which sets pid to -1.
  EXPECT_EQ(through, kit::StartedThroughStarter(pid));
  const int status = EndOf(&pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ReadText(result + ".err");
  EXPECT_EQ("done", ReadText(result + ".thread"));  // a thread still running when the script returned
  // Written by an atexit handler, so it is there only if the interpreter shuts down in full and is
  // not cut short after the script's last line.
  EXPECT_EQ("done", ReadText(result + ".atexit"));
  EXPECT_EQ("to out\n", ReadText(result + ".out"));
  EXPECT_EQ("to err\n", ReadText(result + ".err"));
  return ReadText(result);
}

TEST_F(PythonStarter, AStartSeesWhatAFreshInterpreterSees) {
  if (kit::FindPython3().empty()) GTEST_SKIP() << "no python3";
  Scripts s;
  char before[4096];
  ASSERT_NE(nullptr, getcwd(before, sizeof before));
  // This moves the whole test process, and the cwd line of each report must follow. Keep checks
  // that return early out of the stretch up to the chdir back, or later tests would run from this
  // folder.
  ASSERT_EQ(0, chdir(s.Home().Home().c_str()));
  const std::string warm = Probe(s, true, "warm");
  const std::string again = Probe(s, true, "again");  // from the compiled code
  const std::string direct = Probe(s, false, "direct");
  ASSERT_EQ(0, chdir(before));
  // Each fork draws its own random numbers.
  EXPECT_NE(ReadText(s.Dir() + "/result-warm.random"), ReadText(s.Dir() + "/result-again.random"));
  // The inequality above would also hold if this run had written nothing.
  EXPECT_FALSE(ReadText(s.Dir() + "/result-again.random").empty());
  // The direct report is held to fixed values first; otherwise the comparisons below could pass
  // with both ways of starting wrong alike.
  EXPECT_NE(std::string::npos, direct.find("name=__main__\n")) << direct;
  EXPECT_NE(std::string::npos, direct.find("ppid=True\n")) << direct;
  EXPECT_NE(std::string::npos, direct.find("probe=a b=c\n")) << direct;
  EXPECT_NE(std::string::npos, direct.find("home=" + s.Home().Home() + "\n")) << direct;
  // The script joins its arguments with spaces, so the empty last one shows as the space before
  // the line end.
  EXPECT_NE(std::string::npos, direct.find("args=--result " + s.Dir() + "/result-direct x y \n")) << direct;
  // Takes the tag, the one intended difference, out of the args line: "result-direct x y" and
  // "result-warm x y" both become "result- x y". The text comes by value because replace changes
  // it.
  auto same = [&](std::string text) {
    const size_t at = text.find("result-");
    return at == std::string::npos ? text : text.replace(at, text.find(' ', at) - at, "result-");
  };
  EXPECT_EQ(same(direct), same(warm));
  EXPECT_EQ(same(direct), same(again));
}

TEST_F(PythonStarter, TheEndIsTheInterpretersAndReachesTheKit) {
  if (kit::FindPython3().empty()) GTEST_SKIP() << "no python3";
  Scripts s;
  // err is a part to look for in stderr, not the whole of it; "" is found in any text, so those
  // cases check the code alone.
  struct Case {
    const char* body;
    int code;
    const char* err;
  } cases[] = {
      {"import sys\nsys.exit(3)\n", 3, ""},
      {"raise SystemExit('gone')\n", 1, "gone\n"},
      {"raise ValueError('bad fixture')\n", 1, "ValueError: bad fixture"},
      {"import os\nos._exit(7)\n", 7, ""},
      {"syntax error here\n", 1, "SyntaxError"},
  };
  for (const Case& c : cases) {
    // Every case reuses one path, so compiled code kept by path alone would run the former case's
    // body and give the wrong code or message.
    const std::string script = s.Write("end.py", c.body);
    kit::ProgramEnv env(s.Home());
    pid_t pid = kit::StartProgram({kit::FindPython3(), script}, env.Envp(), "", s.Dir() + "/end.err");
    ASSERT_GT(pid, 0) << c.body;
    const int status = EndOf(&pid);
    EXPECT_TRUE(WIFEXITED(status)) << c.body << status;
    EXPECT_EQ(c.code, WEXITSTATUS(status)) << c.body;
    EXPECT_NE(std::string::npos, ReadText(s.Dir() + "/end.err").find(c.err)) << c.body;
  }
}

TEST_F(PythonStarter, AnEndedProgramIsHeldUntilTheKitReapsIt) {
  if (kit::FindPython3().empty()) GTEST_SKIP() << "no python3";
  Scripts s;
  kit::ProgramEnv env(s.Home());
  pid_t pid = kit::StartProgram({kit::FindPython3(), s.Write("quick.py", "pass\n")}, env.Envp(), "", "");
  // Needed for the zombie check to mean anything: a direct child would wait as a zombie of the
  // test process itself.
  ASSERT_TRUE(kit::StartedThroughStarter(pid));
  // In this file the state letter follows the program name in parentheses, so ") Z " matches a
  // zombie.
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  // A zombie of the starter: the pid is not free for another process.
  const long long end = kit::SteadyMs() + kProbeWaitMs;
  while (ReadText(stat).find(") Z ") == std::string::npos && kit::SteadyMs() < end) kit::SleepForMs(kProbePollMs);
  EXPECT_NE(std::string::npos, ReadText(stat).find(") Z ")) << ReadText(stat);
  EXPECT_EQ(0, EndOf(&pid));
  // The pid is cleared once reaped, so it cannot be signalled or waited for again after the system
  // reuses it.
  EXPECT_EQ(-1, pid);
  EXPECT_TRUE(ReadText(stat).empty());
}

TEST_F(PythonStarter, StopTermsThenKills) {
  if (kit::FindPython3().empty()) GTEST_SKIP() << "no python3";
  Scripts s;
  // onTerm is Python source pasted in as the SIGTERM handler; after is what the .bye file must
  // hold, "" when the handler never ran.
  struct Case {
    const char* onTerm;
    const char* after;
  } cases[] = {
      {"lambda *_: (open(sys.argv[1] + '.bye', 'w').write('bye'), sys.exit(0))", "bye"},
      {"signal.SIG_IGN", ""},  // killed after the grace
  };
  for (const Case& c : cases) {
    const std::string ready = s.Dir() + "/stop.ready";
    // Both cases use the same files. An old "up" would make the second program look ready before
    // its handler is set, and an old "bye" would fail its last check.
    unlink(ready.c_str());
    unlink((ready + ".bye").c_str());
    // The handler is installed before "up" is written, so the SIGTERM sent after the wait cannot
    // meet the default action.
    const std::string body = std::string("import signal, sys, time\nsignal.signal(signal.SIGTERM, ") + c.onTerm +
                             ")\nopen(sys.argv[1], 'w').write('up')\nwhile True:\n    time.sleep(0.01)\n";
    kit::ProgramEnv env(s.Home());
    pid_t pid = kit::StartProgram({kit::FindPython3(), s.Write("stop.py", body), ready}, env.Envp(), "", "");
    ASSERT_TRUE(kit::StartedThroughStarter(pid));
    int status = 0;
    ASSERT_EQ(kit::kReady, kit::WaitUntilReady(&pid, [&] { return ReadText(ready) == "up"; }, kProbeWaitMs,
                                               kProbePollMs, &status));
    kit::StopProgram(&pid, 300);
    EXPECT_EQ(-1, pid);
    EXPECT_EQ(c.after, ReadText(ready + ".bye"));
  }
}

TEST_F(PythonStarter, StartsFromManyThreadsAtOnce) {
  if (kit::FindPython3().empty()) GTEST_SKIP() << "no python3";
  Scripts s;
  const std::string script = s.Write("code.py", "import sys\nsys.exit(int(sys.argv[1]))\n");
  constexpr int kThreads = 8;
  constexpr int kStartsEach = 4;
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kStartsEach; ++i) {
        // Gives each start its own code, 0 to 31 (thread 2, start 3: 2 * 4 + 3 = 11), so an end
        // handed to the wrong thread is noticed. Raising the counts past 256 starts would wrap, as
        // an exit status keeps 8 bits.
        const int code = t * kStartsEach + i;
        kit::ProgramEnv env(s.Home());
        pid_t pid = kit::StartProgram({kit::FindPython3(), script, std::to_string(code)}, env.Envp(), "", "");
        const int status = EndOf(&pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == code) ++right;
      }
    });
  }
  // The threads hold references to locals of this test, and the count is final only after all have
  // been joined.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(kThreads * kStartsEach, right.load());
}

// The parent a program names with --parent: its own parent, and which.
std::string ParentSeen(const Scripts& s, pid_t* parent) {
  const std::string out = s.Dir() + "/parent.txt";
  const std::string script =
      s.Write("parent.py", "import os, sys\nopen(sys.argv[1], 'w').write(sys.argv[3] + ' ' + str(os.getppid()))\n");
  kit::ProgramEnv env(s.Home());
  // With no argument after out, the script finds "--parent" in argv[2] and the named pid in
  // argv[3].
  pid_t pid = kit::StartProgram({kit::FindPython3(), script, out}, env.Envp(), "", "", "--parent");
  const int status = EndOf(&pid);
  EXPECT_EQ(0, status);
  // Holds the named pid, then the real one, as in "812 812"; atoi stops at the space and so yields
  // the named one.
  const std::string seen = ReadText(out);
  *parent = static_cast<pid_t>(atoi(seen.c_str()));
  return seen;
}

TEST_F(PythonStarter, WithoutTheStarterProgramsStartDirectly) {
  if (kit::FindPython3().empty()) GTEST_SKIP() << "no python3";
  Scripts s;
  pid_t parent = 0;
  const std::string self = std::to_string(getpid());
  // No starter at all, one that exits at once, and one whose script does not exist.
  for (const std::string& starter : {std::string(), s.Write("no-starter.py", "import sys\nsys.exit(1)\n"),
                                     s.Dir() + "/missing.py"}) {
    kit::UsePythonStarter(starter);
    EXPECT_EQ(self + " " + self, ParentSeen(s, &parent)) << starter;
    EXPECT_EQ(0, kit::PythonStarterPid());
  }
}

TEST_F(PythonStarter, AStarterThatDiesLeavesDirectStarts) {
  if (kit::FindPython3().empty()) GTEST_SKIP() << "no python3";
  Scripts s;
  kit::UsePythonStarter(kit::PythonStarterScript());
  pid_t parent = 0;
  // One start goes first, so that a starter has served a program by the time its pid is read.
  ParentSeen(s, &parent);
  const pid_t starter = kit::PythonStarterPid();
  ASSERT_GT(starter, 0);
  EXPECT_EQ(starter, parent);
  // A program running when its starter dies ends by itself; the kit lets
  // it go without a status.
  const std::string ready = s.Dir() + "/orphan.ready";
  // The script notes its parent before it writes "up", so the kill below surely comes later. Once
  // the starter is dead the system gives the orphan another parent, getppid() changes and the loop
  // ends.
  const std::string body =
      "import os, sys, time\nparent = os.getppid()\nopen(sys.argv[1], 'w').write('up')\n"
      "while os.getppid() == parent:\n    time.sleep(0.01)\n";
  kit::ProgramEnv env(s.Home());
  pid_t pid = kit::StartProgram({kit::FindPython3(), s.Write("orphan.py", body), ready}, env.Envp(), "", "");
  int status = 0;
  ASSERT_EQ(kit::kReady, kit::WaitUntilReady(&pid, [&] { return ReadText(ready) == "up"; }, kProbeWaitMs,
                                             kProbePollMs, &status));
  ASSERT_EQ(0, kill(starter, SIGKILL));
  // The -1 comes from the kit, which saw an end but has no status for it; a time-out would give
  // -2.
  EXPECT_EQ(-1, EndOf(&pid));
  EXPECT_EQ(0, kit::PythonStarterPid());
  const std::string self = std::to_string(getpid());
  EXPECT_EQ(self + " " + self, ParentSeen(s, &parent));
}

}  // namespace python_starter_test
