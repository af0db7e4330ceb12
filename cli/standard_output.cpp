/*
 * Takes the place of std::cout's buffer and hands its bytes to stdout, keeping the reason of the
 * first failure. Put and sync clear errno before their call, so that Fail cannot pick up a stale
 * one. Finish closes stdout, so it has to come after all other output.
 */
#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/commands.h"
#include "cli/texts.h"

namespace tolvane::cli {

CheckedStandardOutput::CheckedStandardOutput() : previous_(std::cout.rdbuf(this)) {}

CheckedStandardOutput::~CheckedStandardOutput() {
  // Once stdout is closed, nothing may reach it: not even the flush of std::cout at exit.
  std::cout.rdbuf(closed_ ? nullptr : previous_);
}

void CheckedStandardOutput::Fail() {
  if (error_ == 0) {
    // Zero means no error so far, so a failure that set no errno is kept as EIO.
    error_ = errno != 0 ? errno : EIO;
  }
}

bool CheckedStandardOutput::Put(const char* text, std::size_t size) {
  errno = 0;
  if (std::fwrite(text, 1, size, stdout) != size) {
    Fail();
    return false;
  }
  return true;
}

int CheckedStandardOutput::overflow(int c) {
  if (c == traits_type::eof()) {
    return traits_type::not_eof(c);
  }
  const char ch = traits_type::to_char_type(c);
  return Put(&ch, 1) ? c : traits_type::eof();
}

std::streamsize CheckedStandardOutput::xsputn(const char* text, std::streamsize size) {
  return Put(text, static_cast<std::size_t>(size)) ? size : 0;
}

int CheckedStandardOutput::sync() {
  errno = 0;
  if (std::fflush(stdout) != 0) {
    Fail();
    return -1;
  }
  return 0;
}

int CheckedStandardOutput::Finish(int status) {
  std::cout.flush();
  // A std::cout that has already failed skips its own flush; this one still reaches stdout.
  sync();
  if (std::ferror(stdout) != 0 || !std::cout) {
    Fail();
  }
  errno = 0;
  // Set before the close, since stdout is unusable afterwards even if fclose fails.
  closed_ = true;
  if (std::fclose(stdout) != 0) {
    Fail();
  }
  if (error_ == 0) {
    return status;
  }
  std::cerr << "tolvane: " << Filled(Tr("write error: {0}"), {std::strerror(error_)}) << '\n';
  return status > kExitSomeFailed ? status : kExitSomeFailed;
}

bool ShowsTerminal(const std::ostream& err) {
  return &err == &std::cerr && StandardErrorIsTerminal();
}

}  // namespace tolvane::cli
