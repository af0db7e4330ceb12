// Packing speed against a plain copy, and memory against the size of the source.
//
// Both the copy (`cat source > copy`) and the packer (`tolvane pack`) run as child processes on
// the same warm source, alternately, several times; the best time of each is kept. Peak resident
// memory comes from the packer's own process, for an empty source and a large one.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ChildRun {
  double seconds;
  long max_rss_kib;
};

// Runs argv with stdout sent to `stdout_path` (or left alone when empty).
ChildRun RunChild(const std::vector<std::string>& argv, const std::string& stdout_path = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (!stdout_path.empty() && !std::freopen(stdout_path.c_str(), "wb", stdout)) {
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
    std::fprintf(stderr, "pack_bench: %s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(elapsed).count(), usage.ru_maxrss};
}

void MakeSource(const fs::path& path, std::size_t size) {
  std::vector<char> chunk(1 << 20);
  std::mt19937 random(42);
  for (auto& c : chunk) {
    c = static_cast<char>(random());
  }
  std::ofstream out(path, std::ios::binary);
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pack_bench PATH-TO-TOLVANE [MIB] [ROUNDS]\n");
    return 2;
  }
  const std::string tolvane = fs::absolute(argv[1]).string();
  const std::size_t mib = argc > 2 ? std::stoul(argv[2]) : 256;
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 5;

  const fs::path dir = fs::temp_directory_path() / ("tolvane-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path source = dir / "carte.gif";
  const fs::path empty = dir / "vide.gif";
  // 256 MiB itself is 4097 bytes more than an image holds: take the largest that fits.
  const std::size_t size = std::min<std::size_t>(mib << 20, 268431359);
  MakeSource(source, size);
  MakeSource(empty, 0);
  const std::string out_dir = (dir / "out").string();
  fs::create_directories(out_dir);

  RunChild({"cat", source.string()}, "/dev/null");  // warm the page cache
  double best_copy = 1e9, best_pack = 1e9, best_dd = 1e9;
  for (int round = 0; round < rounds; ++round) {
    fs::remove(dir / "copy");
    best_dd = std::min(best_dd, RunChild({"dd", "if=" + source.string(),
                                          "of=" + (dir / "copy").string(), "bs=1M", "status=none"})
                                    .seconds);
    fs::remove(dir / "copy");
    fs::remove(fs::path(out_dir) / "carte.gif.pdb");
    best_copy =
        std::min(best_copy, RunChild({"cat", source.string()}, (dir / "copy").string()).seconds);
    best_pack =
        std::min(best_pack, RunChild({tolvane, "pack", "-C", out_dir, source.string()}).seconds);
  }
  const long rss_large = RunChild({tolvane, "pack", "-C", out_dir, source.string()}).max_rss_kib;
  const long rss_empty = RunChild({tolvane, "pack", "-C", out_dir, empty.string()}).max_rss_kib;

  std::printf("source             %zu bytes, best of %d rounds\n", size, rounds);
  std::printf("cat source > copy  %.3f s\n", best_copy);
  std::printf("tolvane pack       %.3f s\n", best_pack);
  std::printf("time ratio         %.3f (pack / cat; goal: at most 1.05)\n", best_pack / best_copy);
  // cat may copy inside the kernel (copy_file_range); dd always reads and writes, as a packer
  // that puts a header before every block must.
  std::printf("dd bs=1M           %.3f s, ratio %.3f (pack / dd)\n", best_dd, best_pack / best_dd);
  std::printf("peak memory        %ld KiB for the empty source, %ld KiB for the large one\n",
              rss_empty, rss_large);
  std::printf("memory growth      %ld KiB (goal: within 2048 KiB)\n", rss_large - rss_empty);
  fs::remove_all(dir);
  return 0;
}
