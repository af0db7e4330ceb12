#pragma once

// `--progress`: how far a long run has come, on standard error: the files done of those given,
// the bytes copied and the rate. On a terminal it is one line, rewritten in place a few times a
// second; anywhere else (a pipe, a log file) it is a plain line once a second at most. A last
// line, once the work is done, always comes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

namespace tolvane::cli {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // `terminal`: `err` shows a terminal, where the line is rewritten in place. `now` tells the
  // time (empty: the steady clock).
  ProgressLine(std::ostream& out, std::ostream& err, bool terminal, std::size_t files,
               Now now = {});
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // What the command prints goes through these: on a terminal each first takes the line away,
  // so that the text starts at the beginning of a line of its own.
  std::ostream& Out() { return terminal_ ? out_stream_ : out_; }
  std::ostream& Err() { return terminal_ ? err_stream_ : err_; }

  void Copied(std::uint64_t bytes);
  void FileDone();
  // The last line, with the figures of the whole run.
  void Finish();

  // "3 of 5000 files, 8.8 KiB, 1.2 MiB/s": the line's text after "tolvane: ".
  static std::string Text(std::size_t done, std::size_t files, std::uint64_t bytes, double seconds);

 private:
  // Passes what it is given on to `target`, once the line is taken away.
  class Erasing : public std::streambuf {
   public:
    Erasing(std::streambuf* target, ProgressLine& line) : target_(target), line_(line) {}

   private:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override { return target_->pubsync(); }
    std::streambuf* target_;
    ProgressLine& line_;
  };

  void MaybeShow();
  void Show(bool last);
  void Erase();

  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  std::size_t files_;
  Now now_;
  std::size_t done_ = 0;
  std::uint64_t bytes_ = 0;
  Clock::time_point start_;
  Clock::time_point next_;  // no line before this
  std::size_t shown_ = 0;   // the length of the line on the terminal, 0 when there is none
  Erasing out_buffer_;
  Erasing err_buffer_;
  std::ostream out_stream_;
  std::ostream err_stream_;
};

}  // namespace tolvane::cli
