#include "cli/progress_line.h"

#include <cstdio>
#include <utility>

#include "cli/texts.h"

namespace tolvane::cli {

namespace {

// A terminal line is rewritten often enough to look alive; a log gets a line a second.
constexpr std::chrono::milliseconds kTerminalInterval{200};
constexpr std::chrono::milliseconds kPlainInterval{1000};

std::string Amount(double bytes) {
  if (bytes < 1024) {
    const auto count = static_cast<std::uint64_t>(bytes);
    return Filled(TrPlural("{0} bytes", "{0} bytes", count), {std::to_string(count)});
  }
  const char* units[] = {Tr("KiB"), Tr("MiB"), Tr("GiB"), Tr("TiB")};
  std::size_t unit = 0;
  bytes /= 1024;
  // Shown with one decimal: a figure that would round to 1024.0 takes the next unit.
  while (bytes >= 1023.95 && unit + 1 < std::size(units)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, std::ostream& err, bool terminal, std::size_t files,
                           Now now)
    : out_(out),
      err_(err),
      terminal_(terminal),
      files_(files),
      now_(now ? std::move(now) : Now(&Clock::now)),
      start_(now_()),
      next_(start_ + (terminal ? kTerminalInterval : kPlainInterval)),
      out_buffer_(out.rdbuf(), *this),
      err_buffer_(err.rdbuf(), *this),
      out_stream_(&out_buffer_),
      err_stream_(&err_buffer_) {}

std::string ProgressLine::Text(std::size_t done, std::size_t files, std::uint64_t bytes,
                               double seconds) {
  // A run too short to time has no rate worth showing: the bytes stand for it.
  const double rate = static_cast<double>(bytes) / (seconds > 1e-3 ? seconds : 1e-3);
  return Filled(TrPlural("{0} of {1} files, {2}, {3}/s", "{0} of {1} files, {2}, {3}/s", files),
                {std::to_string(done), std::to_string(files), Amount(static_cast<double>(bytes)),
                 Amount(rate)});
}

void ProgressLine::Copied(std::uint64_t bytes) {
  bytes_ += bytes;
  MaybeShow();
}

void ProgressLine::FileDone() {
  ++done_;
  MaybeShow();
}

void ProgressLine::Finish() {
  Show(true);
}

void ProgressLine::MaybeShow() {
  const auto now = now_();
  if (now >= next_) {
    next_ = now + (terminal_ ? kTerminalInterval : kPlainInterval);
    Show(false);
  }
}

void ProgressLine::Show(bool last) {
  const double seconds = std::chrono::duration<double>(now_() - start_).count();
  const std::string text = "tolvane: " + Text(done_, files_, bytes_, seconds);
  if (!terminal_) {
    err_ << text << '\n';
    return;
  }
  // What the command wrote to standard output comes first, above the line.
  out_.flush();
  std::string line = '\r' + text;
  if (shown_ > text.size()) {
    line.append(shown_ - text.size(), ' ');
  }
  shown_ = text.size();
  if (last) {
    line += '\n';
    shown_ = 0;
  }
  err_ << line << std::flush;
}

void ProgressLine::Erase() {
  if (shown_ > 0) {
    err_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
    shown_ = 0;
  }
}

int ProgressLine::Erasing::overflow(int c) {
  line_.Erase();
  return c == traits_type::eof() ? traits_type::not_eof(c)
                                 : target_->sputc(traits_type::to_char_type(c));
}

std::streamsize ProgressLine::Erasing::xsputn(const char* text, std::streamsize size) {
  line_.Erase();
  return target_->sputn(text, size);
}

}  // namespace tolvane::cli
