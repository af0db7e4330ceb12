// Every signal that ends the real tolvane part way through an image, sent or a real crash:
// the hidden file it wrote under is gone, the old image is as it was, and the process ends by
// that signal, as it would have without the clean-up.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/test_files.h"

// The address sanitizer's own handlers take SIGSEGV, SIGBUS and SIGFPE: they report the crash and
// end the process by SIGABRT, which then cleans up.
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_SANITIZER_TAKES_CRASHES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_SANITIZER_TAKES_CRASHES 1
#endif
#endif

namespace tolvane::pack {

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::Pattern;
using test_files::Read;
using test_files::TempDir;
using test_files::Write;

constexpr std::size_t kLarge = 4 << 20;  // copied in several reads, so the signal comes mid-copy

struct Ending {
  const char* name;
  int signal_number;  // the signal that should end the process
  std::map<std::string, std::string> fault;
};

// Runs `tolvane pack Nord.gif` in `dir` with the fault shim and `env`, every signal at its
// default action (a test runner may ignore some) but `ignored`; gives the raw wait status.
int RunPack(const fs::path& dir, const std::map<std::string, std::string>& env, int ignored = 0) {
  const pid_t child = fork();
  if (child == 0) {
    for (int s = 1; s < NSIG; ++s) {
      std::signal(s, s == ignored ? SIG_IGN : SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) {
      _exit(126);
    }
    setenv("LD_PRELOAD", TOLVANE_FAULT_SHIM, 1);
    setenv("TOLVANE_NO_TMPFILE", "1", 1);  // written under a hidden name from the start
    setenv("TOLVANE_FAULT_PATH", "Nord.gif", 1);
    for (const auto& [name, value] : env) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    alarm(60);  // a hang ends as SIGALRM, which no case expects when ignored
    execl(TOLVANE_EXE, TOLVANE_EXE, "pack", "Nord.gif", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

Ending Sent(const char* name, int signal_number) {
  return {name,
          signal_number,
          {{"TOLVANE_FAULT", "signal"}, {"TOLVANE_FAULT_SIGNAL", std::to_string(signal_number)}}};
}

Ending Crash(const char* name, int signal_number, const char* how) {
  return {name, signal_number, {{"TOLVANE_FAULT", "crash"}, {"TOLVANE_FAULT_CRASH", how}}};
}

std::vector<Ending> Endings() {
  std::vector<Ending> endings = {
      Sent("SIGINT", SIGINT),
      Sent("SIGTERM", SIGTERM),
      Sent("SIGHUP", SIGHUP),
      Sent("SIGPIPE", SIGPIPE),
      Sent("SIGQUIT", SIGQUIT),
      Sent("SIGUSR1", SIGUSR1),
      Sent("SIGUSR2", SIGUSR2),
      Sent("SIGALRM", SIGALRM),
      Sent("SIGVTALRM", SIGVTALRM),
      Sent("SIGPROF", SIGPROF),
      Sent("SIGXCPU", SIGXCPU),
      Sent("SIGSYS", SIGSYS),
      Sent("SIGBUS", SIGBUS),
      Sent("SIGSEGV", SIGSEGV),
      Sent("SIGABRT", SIGABRT),
      Sent("SIGTRAP", SIGTRAP),
      Sent("SIGILL", SIGILL),
      Sent("SIGFPE", SIGFPE),
      Sent("SIGIO", SIGIO),
      Sent("SIGRTMIN", SIGRTMIN),
      Sent("SIGRTMAX", SIGRTMAX),
#ifdef SIGSTKFLT
      Sent("SIGSTKFLT", SIGSTKFLT),
#endif
#ifdef SIGPWR
      Sent("SIGPWR", SIGPWR),
#endif
      // Crashes of the process itself, on the thread that reads.
      Crash("a bad pointer", SIGSEGV, "segv"),
      Crash("a page past the end of a mapped file", SIGBUS, "bus"),
      Crash("abort()", SIGABRT, "abort"),
      Crash("an illegal instruction", SIGILL, "ill"),
  };
#ifdef TOLVANE_SANITIZER_TAKES_CRASHES
  std::erase_if(endings, [](const Ending& e) {
    return e.signal_number == SIGSEGV || e.signal_number == SIGBUS || e.signal_number == SIGFPE;
  });
#endif
  return endings;
}

TEST(FatalSignalTest, EachSignalThatEndsThePackRemovesItsHiddenFileAndEndsByThatSignal) {
  const auto old_image = Pattern(7);
  for (const auto& ending : Endings()) {
    SCOPED_TRACE(ending.name);
    const TempDir dir;
    Write(dir / "Nord.gif", Pattern(kLarge));
    Write(dir / "Nord.gif.pdb", old_image);
    const int status = RunPack(dir.path(), ending.fault);
    EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, ending.signal_number);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Nord.gif", "Nord.gif.pdb"}));
    EXPECT_EQ(Read(dir / "Nord.gif.pdb"), old_image);
  }
}

// A signal the process was started with ignored stays ignored, and so does SIGXFSZ, which the
// program ignores so that a file-size limit is reported as an error: the image is written.
TEST(FatalSignalTest, AnIgnoredSignalLetsThePackFinish) {
  for (const auto& [signal_number, ignored_at_start] :
       {std::pair{SIGUSR1, true}, {SIGTERM, true}, {SIGXFSZ, false}}) {
    SCOPED_TRACE(signal_number);
    const TempDir dir;
    Write(dir / "Nord.gif", Pattern(kLarge));
    const int status =
        RunPack(dir.path(), Sent("", signal_number).fault, ignored_at_start ? signal_number : 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Nord.gif", "Nord.gif.pdb"}));
    EXPECT_EQ(fs::file_size(dir / "Nord.gif.pdb"), 80 + 16 * (kLarge / 4096 + 1) + kLarge);
  }
}

}  // namespace

}  // namespace tolvane::pack
