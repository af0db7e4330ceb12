#include "disk/hidden_file_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <string_view>

#include "disk/interrupt.h"
#include "disk/output_batch.h"

namespace tolvane::disk {
namespace {

// --- The signal table --------------------------------------------------------------------------
//
// Signals are process-wide, so this table is too. Its handler may run on any thread (in the
// dialog, on one of the toolkit's), so each slot is one lock-free atomic word: the folder's
// descriptor and the name's number, published together and read in one load. Zero is a free slot.
// A signal the process ignores or handles itself is left alone.

// Every signal whose default action ends the process, crashes among them (for the real-time
// signals, see InstallSignalCleanup).
constexpr int kCleanedUpSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGXCPU,   SIGXFSZ, SIGSYS, SIGBUS,  SIGSEGV, SIGABRT, SIGTRAP, SIGILL,  SIGFPE,    SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// One for each output a run may hold at once; past that, a claim fails and the batch is put in
// place early.
constexpr std::size_t kSlots = kMostOutputsHeld;

using SlotWord = std::uint64_t;
static_assert(std::atomic<SlotWord>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

struct SignalTable {
  std::atomic<SlotWord> slots[kSlots];
  std::atomic<std::uint32_t> next_number{0};
  std::atomic<int> stop_signal{0};  // the interrupt that asked to stop, 0 before one has
  HiddenNameOrigin origin;          // set once, before the first slot is taken
};

SignalTable signal_table;

SlotWord SlotFor(int directory_fd, std::uint32_t number) {
  return (SlotWord{static_cast<std::uint32_t>(directory_fd)} + 1) << 32 | number;
}

HiddenName NameIn(SlotWord word) {
  const HiddenNameOrigin& origin = signal_table.origin;
  return {origin.host, origin.boot, static_cast<std::uint64_t>(::getpid()),
          static_cast<std::uint32_t>(word)};
}

// Async-signal-safe calls only (loads, unlinkat, getpid, sigaction, raise): it may run in a
// crash, in the middle of malloc or a lock. SA_RESETHAND has put the default action back before
// it runs, so a second crash in here ends the process at once.
void RemoveHiddenFilesAndDie(int signal_number) {
  for (auto& slot : signal_table.slots) {
    const SlotWord word = slot.load(std::memory_order_acquire);
    if (word != 0) {
      char name[kHiddenNameSize];
      FormatHiddenName(NameIn(word), name);
      ::unlinkat(static_cast<int>((word >> 32) - 1), name, 0);
    }
  }
  // Ends the process as the signal would have, status and core dump alike: the signal is
  // blocked here, and its default action comes once the handler returns. A crash's instruction
  // would also fault again then.
  ::raise(signal_number);
}

struct sigaction CleanupAction() {
  struct sigaction action {};
  action.sa_handler = &RemoveHiddenFilesAndDie;
  // SA_ONSTACK: where a thread has an alternate stack, a stack overflow can be cleaned up too.
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_ONSTACK);
  // While one runs, every other such signal waits, and then ends the process by default.
  sigfillset(&action.sa_mask);
  return action;
}

// The signals a user or the system sends to end a run: the first asks it to stop.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

bool HandledBy(int signal_number, void (*handler)(int)) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
         current.sa_handler == handler;
}

// Async-signal-safe, as the clean-up is. Every interrupt that asks to stop goes back to the
// clean-up, so that the next one, of any kind, ends the process at once.
void AskToStop(int signal_number) {
  int none = 0;
  signal_table.stop_signal.compare_exchange_strong(none, signal_number);
  const struct sigaction cleanup = CleanupAction();
  for (const int interrupt : kInterrupts) {
    if (HandledBy(interrupt, &AskToStop)) {
      ::sigaction(interrupt, &cleanup, nullptr);
    }
  }
}

void InstallSignalCleanup() {
  const struct sigaction action = CleanupAction();
  const auto install = [&](int signal_number) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO)) {
      ::sigaction(signal_number, &action, nullptr);
    }
  };
  for (const int signal_number : kCleanedUpSignals) {
    install(signal_number);
  }
  // Known only at run time: the C library keeps the first few for itself.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    install(signal_number);
  }
}

// --- Where this process's names come from ------------------------------------------------------

// The first line of a small system file, opened without waiting and read only when it is a file.
std::string FirstLineOf(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return {};
  }
  std::string line;
  struct stat st;
  char buffer[128];
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      line.assign(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return line.substr(0, line.find('\n'));
}

HiddenNameOrigin FindOrigin() {
  // The machine: its id where systemd or D-Bus keeps one, else its name.
  std::string machine = FirstLineOf("/etc/machine-id");
  if (machine.empty()) {
    machine = FirstLineOf("/var/lib/dbus/machine-id");
  }
  if (machine.empty()) {
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0) {
      machine = host;
    }
  }
  // The boot, and the set of process ids the process is numbered in (a container has its own):
  // a PID says which process wrote a name only within both.
  const std::string boot = FirstLineOf("/proc/sys/kernel/random/boot_id");
  char pid_space[64] = {};
  const ssize_t length = ::readlink("/proc/self/ns/pid", pid_space, sizeof pid_space - 1);
  HiddenNameOrigin origin;
  origin.host = NameTag(machine);
  origin.boot = NameTag(boot + "/" +
                        std::string(pid_space, length > 0 ? static_cast<std::size_t>(length) : 0));
  origin.known = !machine.empty() && !boot.empty() && length > 0;
  return origin;
}

void Prepare() {
  static std::once_flag once;
  std::call_once(once, [] {
    signal_table.origin = FindOrigin();
    InstallSignalCleanup();
  });
}

// --- What writers left ---------------------------------------------------------------------------

// False only when no process has the id: one that another user runs still counts.
bool ProcessMayBeRunning(std::uint64_t pid) {
  if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) {
    return pid == 0;  // never a writer's id; 0 would name our own process group
  }
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Seconds since 1970 at which this boot began.
std::int64_t BootTime() {
  timespec now{}, up{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  ::clock_gettime(CLOCK_BOOTTIME, &up);
  return static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(up.tv_sec);
}

}  // namespace

void StopAtInterrupts() {
  Prepare();
  struct sigaction action {};
  action.sa_handler = &AskToStop;
  // SA_RESTART: a read or sync under way goes on, and the run sees the flag after it.
  action.sa_flags = static_cast<int>(SA_RESTART | SA_ONSTACK);
  sigfillset(&action.sa_mask);
  for (const int interrupt : kInterrupts) {
    // Only where the clean-up took the default action: one ignored at start stays ignored.
    if (HandledBy(interrupt, &RemoveHiddenFilesAndDie)) {
      ::sigaction(interrupt, &action, nullptr);
    }
  }
}

bool StopRequested() {
  return signal_table.stop_signal.load(std::memory_order_relaxed) != 0;
}

void EndAsInterrupted() {
  const int signal_number = signal_table.stop_signal.load();
  if (signal_number == 0) {
    return;
  }
  // The clean-up handles it now: it removes what may be left, then ends the process by it.
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // only if the signal could not end it
}

const HiddenNameOrigin& ThisProcessOrigin() {
  Prepare();
  return signal_table.origin;
}

bool HiddenFileClaim::Claim(int directory_fd) {
  Release();
  Prepare();
  const std::uint32_t number = signal_table.next_number.fetch_add(1, std::memory_order_relaxed);
  const SlotWord word = SlotFor(directory_fd, number);
  // Looked for from where the last claim was made: the slots before it are most likely taken.
  for (std::size_t k = 0; k < kSlots; ++k) {
    const std::size_t i = (number + k) % kSlots;
    SlotWord free = 0;
    if (signal_table.slots[i].compare_exchange_strong(free, word, std::memory_order_release,
                                                      std::memory_order_relaxed)) {
      slot_ = static_cast<int>(i);
      FormatHiddenName(NameIn(word), name_);
      return true;
    }
  }
  return false;
}

void HiddenFileClaim::Release() {
  if (slot_ >= 0) {
    signal_table.slots[slot_].store(0, std::memory_order_release);
    slot_ = -1;
  }
}

void RemoveLeftoverHiddenFiles(int directory_fd) {
  const HiddenNameOrigin& here = ThisProcessOrigin();
  if (!here.known) {
    return;
  }
  // A descriptor of its own, so that the listing's position is not shared.
  const int list_fd = ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
  if (!listing) {
    if (list_fd >= 0) {
      ::close(list_fd);
    }
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(".tolvane-") ||
        (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) {
      continue;
    }
    const auto found = ParseHiddenName(name);
    if (!found) {
      continue;
    }
    const auto written_before_boot = [&] {
      struct stat st;
      return ::fstatat(directory_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(st.st_mode) && static_cast<std::int64_t>(st.st_mtime) < BootTime();
    };
    if (IsLeftOver(*found, here, ProcessMayBeRunning, written_before_boot)) {
      // Never a folder: unlinkat without AT_REMOVEDIR refuses one.
      ::unlinkat(directory_fd, entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

}  // namespace tolvane::disk
