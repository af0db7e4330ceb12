// Every speed and memory goal of tolvane, measured against a yardstick on the same warm files,
// printed as ratios beside their bounds:
//
//   pack of many small files from one folder   cp src/* out/ && sync -f out
//   the same on a tmpfs, where the disk costs  cp src/* out/ on that tmpfs
//     nothing
//   pack of CARD files onto a FAT card          cp of the same files under the images' names
//     through fusefat (root)                     && sync -f card, on a fresh card each time
//   that cp, for the record (no bound)          cp src/* card/ && sync -f card
//   pack of twice as many                      the first pack
//   pack of as many files whose names clash    the same files with short names
//     on the handheld
//   pack of the largest source                 dd if=SOURCE of=copy bs=1M conv=fsync
//   unpack of the largest image                dd if=IMAGE of=copy bs=1M conv=fsync
//   info of the largest image                  cat IMAGE > /dev/null
//   system calls per file of a batch           cp of the same files (strace -c -f)
//   peak memory of pack, unpack and info       the same for an empty source
//
// Each command runs as a child process, alternately with its yardstick, several rounds (four times
// as many for info, whose runs are short); the best time of each is kept, which is the one least
// disturbed by whatever else the machine runs, and the spread of the rounds' ratios is shown.
// The files both sides read are read once just before each run: some kernels reclaim idle cached
// pages within seconds (DAMON), and a run that found its sources gone from the cache would time
// the disk's reads instead.

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ChildRun {
  double seconds;
  long max_rss_kib;
};

// Runs argv in `directory`, with stdout sent to `stdout_path` and stderr to `stderr_path` (or
// left alone when empty).
ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& directory,
                  const std::string& stdout_path = {}, const std::string& stderr_path = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    if (!stdout_path.empty() && !std::freopen(stdout_path.c_str(), "wb", stdout)) {
      _exit(127);
    }
    if (!stderr_path.empty() && !std::freopen(stderr_path.c_str(), "wb", stderr)) {
      _exit(127);
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tolvane_bench: %s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(elapsed).count(), usage.ru_maxrss};
}

std::vector<char> RandomBytes(std::size_t size, unsigned seed) {
  std::vector<char> bytes(size);
  std::mt19937 random(seed);
  for (auto& c : bytes) {
    c = static_cast<char>(random());
  }
  return bytes;
}

void MakeFile(const fs::path& path, std::size_t size) {
  const std::vector<char> chunk = RandomBytes(1 << 20, 42);
  std::ofstream out(path, std::ios::binary);
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// `count` files of `size` bytes, each with its own contents, named like map tiles.
std::vector<std::string> MakeTiles(const fs::path& folder, int count, std::size_t size,
                                   const std::string& prefix = "Tuile-") {
  fs::create_directories(folder);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i) + ".gif";
    const std::vector<char> bytes = RandomBytes(size, static_cast<unsigned>(i));
    std::ofstream(folder / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    names.push_back(folder.filename().string() + "/" + name);
  }
  return names;
}

// Reads every one of `files` (relative to `directory`), so that the next run finds them cached.
void Warm(const fs::path& directory, const std::vector<std::string>& files) {
  // Small and on the stack: what this process holds is counted in each child's peak memory as
  // long as the child has not called exec yet.
  char buffer[64 * 1024];
  for (const auto& file : files) {
    const int fd = open((directory / file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
}

// Also waits for the disk to finish writing what came before, so that no run pays for another's.
void EmptyFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  sync();
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

bool IsTmpfs(const fs::path& path) {
  struct statfs info {};
  return statfs(path.c_str(), &info) == 0 && info.f_type == 0x01021994;  // TMPFS_MAGIC
}

std::size_t LineCount(const fs::path& path) {
  std::ifstream in(path);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) {
    ++lines;
  }
  return lines;
}

struct Figure {
  std::string work;
  double seconds;
  std::string yardstick;
  double yardstick_seconds;
  double bound;         // 0 for a figure given for the record only
  double lowest_ratio;  // of the rounds, each timed against its own yardstick run
  double highest_ratio;
};

// Best of `rounds` for `run` and `yardstick`, taken in turns; `prepare` runs before each. The
// order changes every round: whichever goes second inherits what the first left (on ext4, the
// inode allocator passes over the inodes of files deleted moments before, so each folder emptied
// makes the next batch's creations dearer), and neither side may always be the one to pay.
Figure Compare(const std::string& work, const std::string& yardstick_name, double bound, int rounds,
               const std::function<void()>& prepare, const std::function<double()>& run,
               const std::function<double()>& yardstick) {
  double best_run = 1e9;
  double best_yardstick = 1e9;
  double lowest = 1e9;
  double highest = 0;
  for (int round = 0; round < rounds; ++round) {
    double yardstick_seconds = 0;
    double run_seconds = 0;
    for (int turn = 0; turn < 2; ++turn) {
      prepare();
      if ((turn == 0) == (round % 2 == 0)) {
        yardstick_seconds = yardstick();
      } else {
        run_seconds = run();
      }
    }
    best_yardstick = std::min(best_yardstick, yardstick_seconds);
    best_run = std::min(best_run, run_seconds);
    lowest = std::min(lowest, run_seconds / yardstick_seconds);
    highest = std::max(highest, run_seconds / yardstick_seconds);
  }
  return {work, best_run, yardstick_name, best_yardstick, bound, lowest, highest};
}

// The system calls of `argv` and its children, by name, from `strace -c -f`.
std::map<std::string, long> CountSystemCalls(const std::vector<std::string>& argv,
                                             const fs::path& directory, const fs::path& report) {
  std::vector<std::string> traced = {"strace", "-c", "-f", "-o", report.string()};
  traced.insert(traced.end(), argv.begin(), argv.end());
  RunChild(traced, directory);
  std::map<std::string, long> calls;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) {
    // "% time  seconds  usecs/call  calls  errors syscall", errors empty when there are none.
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) {
      fields.push_back(word);
    }
    if (fields.size() < 5 || fields[0].find_first_not_of("0123456789.") != std::string::npos) {
      continue;
    }
    calls[fields.back()] = std::stol(fields[3]);
  }
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: tolvane_bench PATH-TO-TOLVANE [ROUNDS] [FILES] [MIB] [CARD-FILES] [ONLY]\n");
    return 2;
  }
  const std::string tolvane = fs::absolute(argv[1]).string();
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
  const int files = argc > 3 ? std::stoi(argv[3]) : 5000;
  const std::size_t mib = argc > 4 ? std::stoul(argv[4]) : 256;
  const int card_files = argc > 5 ? std::stoi(argv[5]) : 500;
  // A word of the rows to run ("card", "tmpfs", "largest", "calls", "memory"); all when empty.
  const std::string only = argc > 6 ? argv[6] : "";
  const auto wanted = [&only](const std::string& row) {
    return only.empty() || row.find(only) != std::string::npos;
  };
  const double load_before = LoadAverage();

  // On the disk, not in memory: durability costs what it costs there.
  const fs::path dir = fs::temp_directory_path() / ("tolvane-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // 256 MiB itself is 4097 bytes more than an image holds: take the largest that fits.
  const std::size_t size = std::min<std::size_t>(mib << 20, 268431359);
  MakeFile(dir / "carte.gif", size);
  MakeFile(dir / "vide.gif", 0);
  const std::vector<std::string> tiles = MakeTiles(dir / "tuiles", files, 3000);
  const std::vector<std::string> more_tiles = MakeTiles(dir / "tuiles2", 2 * files, 3000);
  const std::vector<std::string> card_tiles = MakeTiles(dir / "tuiles4", card_files, 3000);
  const std::vector<std::string> clashing_tiles =
      MakeTiles(dir / "tuiles3", files, 3000, "Carte_IGN_Massif_Central_Nord_tile_");
  // The same small files on a tmpfs, where only the processor's work counts.
  fs::path shm;
  if (IsTmpfs("/dev/shm")) {
    shm = fs::path("/dev/shm") / ("tolvane-bench-" + std::to_string(getpid()));
    MakeTiles(shm / "tuiles", files, 3000);
    fs::create_directories(shm / "out");
  }
  fs::create_directories(dir / "out");
  RunChild({tolvane, "pack", "carte.gif", "vide.gif"}, dir);  // the images unpack and info read
  for (const char* warm : {"carte.gif", "carte.gif.pdb"}) {
    RunChild({"cat", warm}, dir, "/dev/null");
  }
  RunChild({"sh", "-c", "cat tuiles/* tuiles2/* tuiles3/* > /dev/null"}, dir);

  auto tolvane_with = [&](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.begin(), tolvane);
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // An empty output folder, and the sources of both sides in the cache.
  auto empty_out = [&](std::vector<std::string> sources) {
    return [&dir, sources = std::move(sources)] {
      EmptyFolder(dir / "out");
      Warm(dir, sources);
    };
  };
  auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto remove_copy = [&](std::string source) {
    return [&dir, source = std::move(source)] {
      fs::remove(dir / "copy");
      fs::remove(dir / "out" / "carte.gif.pdb");
      fs::remove(dir / "out" / "carte.gif");
      sync();
      Warm(dir, {source});
    };
  };
  auto dd = [&](const std::string& from) {
    return RunChild({"dd", "if=" + from, "of=copy", "bs=1M", "conv=fsync", "status=none"}, dir)
        .seconds;
  };

  std::vector<Figure> figures;
  const auto measure = [&](const std::string& work, const std::string& yardstick_name, double bound,
                           int rounds_of, const std::function<void()>& prepare,
                           const std::function<double()>& run,
                           const std::function<double()>& yardstick) {
    if (wanted(work)) {
      figures.push_back(Compare(work, yardstick_name, bound, rounds_of, prepare, run, yardstick));
    }
  };
  const std::string many = "pack of " + std::to_string(files) + " files of 3000 bytes";
  measure(
      many, "cp src/* out/ && sync -f out", 1.0, rounds, empty_out(tiles),
      [&] {
        return RunChild(tolvane_with({"pack", "-C", "out"}, tiles), dir).seconds;
      },
      [&] {
        return RunChild({"sh", "-c", "cp tuiles/* out/ && sync -f out"}, dir).seconds;
      });
  // A memory card as a Linux desktop mounts one through FUSE, made afresh before each side's run
  // (a FAT folder is searched entry by entry, and deleted entries stay): root and fusefat only.
  // FAT keeps 13 characters of a name per entry, and fusefat's every create searches the whole
  // folder, so a folder of "Tuile-123.gif.pdb" (three entries each) costs more to fill than one of
  // "Tuile-123.gif" (two), whatever writes it: the yardstick copies the same files under the
  // images' names (hard links of the sources), and the copy under the sources' own names is given
  // beside it, for the record.
  const fs::path card = dir / "card";
  const fs::path card_named = dir / "tuiles4-pdb";
  const auto fresh_card = [&] {
    RunChild({"sh", "-c",
              "fusermount -u card 2>/dev/null; rm -f card.img && truncate -s 256M card.img && "
              "mkfs.vfat -F 32 card.img >/dev/null && fusefat -o rw+ card.img card >/dev/null && "
              "mkdir card/out"},
             dir);
    Warm(dir, card_tiles);
  };
  const std::string card_row =
      "pack of " + std::to_string(card_files) + " files of 3000 bytes onto a FAT card (fusefat)";
  const std::string card_names_row = "cp of " + std::to_string(card_files) +
                                     " files of 3000 bytes under the images' names onto fusefat";
  const bool card_wanted = card_files > 0 && (wanted(card_row) || wanted(card_names_row));
  bool card_mounted = false;
  if (card_wanted && geteuid() == 0 &&
      std::system("command -v fusefat >/dev/null 2>&1 && test -c /dev/fuse") == 0) {
    fs::create_directories(card);
    fs::create_directories(card_named);
    for (const auto& tile : card_tiles) {
      const fs::path source = dir / tile;
      fs::create_hard_link(source, card_named / (source.filename().string() + ".pdb"));
    }
    fresh_card();
    card_mounted = fs::exists(card / "out");
  }
  if (card_mounted) {
    const auto copy_under_image_names = [&] {
      return RunChild({"sh", "-c", "cp tuiles4-pdb/* card/out/ && sync -f card/out"}, dir).seconds;
    };
    measure(
        card_row, "cp src/X.gif card/X.gif.pdb && sync -f card", 1.1, rounds, fresh_card,
        [&] {
          return RunChild(tolvane_with({"pack", "-C", "card/out"}, card_tiles), dir).seconds;
        },
        copy_under_image_names);
    measure(
        card_names_row, "cp src/* card/ && sync -f card", 0, rounds, fresh_card,
        copy_under_image_names, [&] {
          return RunChild({"sh", "-c", "cp tuiles4/* card/out/ && sync -f card/out"}, dir).seconds;
        });
    RunChild({"fusermount", "-u", "card"}, dir);
  }
  if (!shm.empty()) {
    measure(
        many + " on a tmpfs", "cp src/* out/ on that tmpfs", 1.2, rounds,
        [&] { EmptyFolder(shm / "out"); },
        [&] {
          return RunChild(tolvane_with({"pack", "-C", "out"}, tiles), shm).seconds;
        },
        [&] {
          return RunChild({"sh", "-c", "cp tuiles/* out/"}, shm).seconds;
        });
  }
  measure(
      "pack of " + std::to_string(2 * files) + " files", many, 2.1, rounds,
      empty_out(joined(more_tiles, tiles)),
      [&] {
        return RunChild(tolvane_with({"pack", "-C", "out"}, more_tiles), dir).seconds;
      },
      [&] {
        return RunChild(tolvane_with({"pack", "-C", "out"}, tiles), dir).seconds;
      });
  // Every long name shares its first 31 bytes: one warning for all, as fast as short names.
  const fs::path clash_messages = dir / "clash-messages.txt";
  const std::string clash_row = "pack of " + std::to_string(files) + " files of one handheld name";
  measure(
      clash_row, many, 1.5, rounds, empty_out(joined(clashing_tiles, tiles)),
      [&] {
        return RunChild(tolvane_with({"pack", "-C", "out"}, clashing_tiles), dir, {},
                        clash_messages.string())
            .seconds;
      },
      [&] {
        return RunChild(tolvane_with({"pack", "-C", "out"}, tiles), dir).seconds;
      });
  const std::size_t clash_lines = LineCount(clash_messages);
  measure(
      "pack of the largest source", "dd bs=1M conv=fsync", 1.05, rounds, remove_copy("carte.gif"),
      [&] {
        return RunChild({tolvane, "pack", "-C", "out", "carte.gif"}, dir).seconds;
      },
      [&] { return dd("carte.gif"); });
  measure(
      "unpack of the largest image", "dd bs=1M conv=fsync", 1.05, rounds,
      remove_copy("carte.gif.pdb"),
      [&] {
        return RunChild({tolvane, "unpack", "-C", "out", "carte.gif.pdb"}, dir).seconds;
      },
      [&] { return dd("carte.gif.pdb"); });
  measure(
      "info of the largest image", "cat IMAGE > /dev/null", 1.10, 4 * rounds,
      [&] { Warm(dir, {"carte.gif.pdb"}); },
      [&] {
        return RunChild({tolvane, "info", "carte.gif.pdb"}, dir, "/dev/null").seconds;
      },
      [&] {
        return RunChild({"cat", "carte.gif.pdb"}, dir, "/dev/null").seconds;
      });

  // The system calls of a batch of small files, against cp's for the same files.
  const int traced_files = std::min(files, 2000);
  const bool calls_wanted = wanted("system calls per file");
  std::map<std::string, long> tolvane_calls;
  std::map<std::string, long> cp_calls;
  if (calls_wanted) {
    const std::vector<std::string> traced(tiles.begin(), tiles.begin() + traced_files);
    EmptyFolder(dir / "out");
    tolvane_calls =
        CountSystemCalls(tolvane_with({"pack", "-C", "out"}, traced), dir, dir / "strace-tolvane");
    EmptyFolder(dir / "out");
    std::vector<std::string> cp = {"cp"};
    cp.insert(cp.end(), traced.begin(), traced.end());
    cp.push_back("out/");
    cp_calls = CountSystemCalls(cp, dir, dir / "strace-cp");
  }

  struct Memory {
    const char* command;
    long empty_kib;
    long largest_kib;
  };
  remove_copy("carte.gif")();
  // A child counts this process's pages as its own until it calls exec: give back what is free.
  malloc_trim(0);
  std::vector<Memory> memory;
  if (wanted("peak memory")) {
    const auto peak = [&](const char* command, const char* empty, const char* largest) {
      const bool info = std::string(command) == "info";
      const auto args = [&](const char* file) {
        return info ? std::vector<std::string>{tolvane, command, file}
                    : std::vector<std::string>{tolvane, command, "-C", "out", file};
      };
      const std::string out = info ? "/dev/null" : "";
      memory.push_back({command, RunChild(args(empty), dir, out).max_rss_kib,
                        RunChild(args(largest), dir, out).max_rss_kib});
    };
    peak("pack", "vide.gif", "carte.gif");
    peak("unpack", "vide.gif.pdb", "carte.gif.pdb");
    peak("info", "vide.gif.pdb", "carte.gif.pdb");
  }
  const double load_after = LoadAverage();
  fs::remove_all(dir);
  if (!shm.empty()) {
    fs::remove_all(shm);
  }

  std::printf(
      "best of %d rounds; largest source %zu bytes; load average %.2f before, %.2f after\n\n",
      rounds, size, load_before, load_after);
  std::printf("| work | time | yardstick | its time | ratio | rounds | bound |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  bool all_within = true;
  for (const Figure& f : figures) {
    const double ratio = f.seconds / f.yardstick_seconds;
    const bool within = f.bound == 0 || ratio <= f.bound;
    all_within &= within;
    char bound[32] = "none";
    if (f.bound != 0) {
      std::snprintf(bound, sizeof bound, "%.2f%s", f.bound, within ? "" : " OVER");
    }
    std::printf("| %s | %.3f s | %s | %.3f s | %.3f | %.2f to %.2f | %s |\n", f.work.c_str(),
                f.seconds, f.yardstick.c_str(), f.yardstick_seconds, ratio, f.lowest_ratio,
                f.highest_ratio, bound);
  }
  if (shm.empty() && wanted("tmpfs")) {
    std::printf("\n(no tmpfs at /dev/shm: the tmpfs figure is missing)\n");
  }
  if (card_wanted && !card_mounted) {
    std::printf(
        "\n(no FAT card could be mounted through fusefat, as root: its figure is missing)\n");
  }
  if (wanted(clash_row)) {
    std::printf("\nthe %d files of one handheld name gave %zu lines of warnings\n", files,
                clash_lines);
  }

  const auto per_file = [traced_files](long calls) {
    return static_cast<double>(calls) / traced_files;
  };
  const long tolvane_total = tolvane_calls.count("total") ? tolvane_calls.at("total") : 0;
  const long cp_total = cp_calls.count("total") ? cp_calls.at("total") : 0;
  const bool calls_within = tolvane_total > 0 && per_file(tolvane_total) <= 12.0;
  if (calls_wanted) {
    all_within &= calls_within;
    std::printf("\n| system calls per file, %d files of 3000 bytes | tolvane pack | cp | bound |\n",
                traced_files);
    std::printf("|---|---|---|---|\n");
    std::printf("| all | %.1f | %.1f | 12%s |\n", per_file(tolvane_total), per_file(cp_total),
                calls_within ? "" : " OVER");
    for (const auto& [name, calls] : tolvane_calls) {
      const long cp_count = cp_calls.count(name) ? cp_calls.at(name) : 0;
      if (name != "total" && (per_file(calls) >= 0.05 || per_file(cp_count) >= 0.05)) {
        std::printf("| %s | %.2f | %.2f | |\n", name.c_str(), per_file(calls), per_file(cp_count));
      }
    }
    for (const auto& [name, calls] : cp_calls) {
      if (name != "total" && !tolvane_calls.count(name) && per_file(calls) >= 0.05) {
        std::printf("| %s | 0 | %.2f | |\n", name.c_str(), per_file(calls));
      }
    }
  }
  if (!memory.empty()) {
    std::printf("\n| peak memory | empty | largest | growth | bound |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Memory& m : memory) {
      const long growth = m.largest_kib - m.empty_kib;
      const bool within = growth <= 2048;
      all_within &= within;
      std::printf("| %s | %ld KiB | %ld KiB | %ld KiB | 2048 KiB%s |\n", m.command, m.empty_kib,
                  m.largest_kib, growth, within ? "" : " OVER");
    }
  }
  std::printf("\n%s\n", all_within ? "every figure within its bound" : "SOME FIGURES OVER");
  return 0;
}
