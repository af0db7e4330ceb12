#pragma once

// Standard output, checked as GNU tools check it: output that did not reach its file (a full
// disk, a closed descriptor, /dev/full) is a failure, not a success.

#include <ostream>
#include <streambuf>

namespace tolvane::cli {

// While it lives, std::cout writes through it to the C stream stdout, and the reason of the
// first failed write is kept: once a stream has failed, later flushes no longer say why.
class CheckedStandardOutput : private std::streambuf {
 public:
  CheckedStandardOutput();
  ~CheckedStandardOutput() override;
  CheckedStandardOutput(const CheckedStandardOutput&) = delete;
  CheckedStandardOutput& operator=(const CheckedStandardOutput&) = delete;

  // Flushes and closes standard output. On a write or close error, says
  // "tolvane: write error: REASON" on standard error and returns 1, or `status` when it is worse.
  int Finish(int status);

 private:
  int overflow(int c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  int sync() override;
  bool Put(const char* text, std::size_t size);
  void Fail();

  std::streambuf* previous_;
  int error_ = 0;
  bool closed_ = false;
};

// Sets up this platform's console for the program's UTF-8 text. Called once at start.
void PrepareConsole();

// Whether standard error is a terminal, where a progress line can be rewritten in place.
bool StandardErrorIsTerminal();
// Whether `err` is the process's standard error and that is a terminal (a test's stream is not).
bool ShowsTerminal(const std::ostream& err);

}  // namespace tolvane::cli
