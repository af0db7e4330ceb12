#pragma once

// The hidden names a file is written under before it takes its own: ".tolvane-HOST-BOOT-PID-N.tmp".
// HOST stands for the machine, BOOT for its current boot and the set of process ids the writer
// lives in, PID for the writer and N for its N-th name. A later run uses them to tell a name
// whose writer is gone (killed, or the machine stopped) from one still being written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::disk {

struct HiddenName {
  std::uint32_t host = 0;
  std::uint32_t boot = 0;
  std::uint64_t pid = 0;
  std::uint32_t number = 0;
  bool operator==(const HiddenName&) const = default;
};

// Room for the longest name and its terminating zero.
inline constexpr std::size_t kHiddenNameSize = 64;

// Writes the name and a zero. Safe in a signal handler: no allocation, no locale.
void FormatHiddenName(const HiddenName& name, std::span<char, kHiddenNameSize> out);
std::string HiddenNameText(const HiddenName& name);
// Nothing unless `text` is exactly such a name.
std::optional<HiddenName> ParseHiddenName(std::string_view text);

// Where this process's hidden names come from: its machine and boot. `known` is false where the
// system does not say (then no name is ever taken for left over).
struct HiddenNameOrigin {
  std::uint32_t host = 0;
  std::uint32_t boot = 0;
  bool known = false;
};

// This process's, as the system tells (the platform's file): on Windows, whose process ids are the
// machine's and whose processes tell when they started, the boot tag is always 0.
const HiddenNameOrigin& ThisProcessOrigin();

// Whether `found` can only be left over by a writer that is gone:
// - from this boot (and set of process ids): when no process that may have written it has its
//   PID (`may_be_writer`);
// - from an earlier boot of this machine: when the file was last written before this boot began
//   (`written_before_boot`);
// - from another machine (a shared folder, a card): never, as nothing here can tell.
// Each question is asked only when the answer decides.
bool IsLeftOver(const HiddenName& found, const HiddenNameOrigin& here,
                const std::function<bool(std::uint64_t pid)>& may_be_writer,
                const std::function<bool()>& written_before_boot);

// A 32-bit digest of `bytes` (FNV-1a), for the tags of a name.
std::uint32_t NameTag(std::string_view bytes);

}  // namespace tolvane::disk
