/*
 * Turns hidden names into text and back, and judges from a parsed name whether its writer is gone.
 * Formatting fills a buffer the caller owns, field by field. Parsing takes the same fields off the
 * front of a view in the same order and accepts only text that formatting could have produced, so
 * a file with a merely similar name is not taken for one of these. The two must therefore change
 * together.
 */
#include "disk/hidden_name.h"

namespace tolvane::disk {
namespace {

constexpr std::string_view kPrefix = ".tolvane-";
constexpr std::string_view kSuffix = ".tmp";
constexpr char kHexDigits[] = "0123456789abcdef";

// Appends to `out` at `at`; the caller has made room.
void Append(char* out, std::size_t& at, std::string_view text) {
  for (const char c : text) {
    out[at++] = c;
  }
}

// Always eight digits, highest first: 0x2a becomes "0000002a". TakeHex counts on this fixed width.
void AppendHex(char* out, std::size_t& at, std::uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) {
    out[at++] = kHexDigits[(value >> shift) & 0xF];
  }
}

// Digits come out lowest first, so 305 is stored as 5, 0, 3 and then copied backwards. The
// do-while gives zero its one digit, and 20 digits are enough for the largest 64-bit value.
void AppendDecimal(char* out, std::size_t& at, std::uint64_t value) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) {
    out[at++] = digits[--count];
  }
}

// Reads eight hexadecimal digits (in lower case, as they are written) off the front of `text`.
std::optional<std::uint32_t> TakeHex(std::string_view& text) {
  if (text.size() < 8) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) {
      return std::nullopt;
    }
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  text.remove_prefix(8);
  return value;
}

// Reads a decimal number of at most `max_digits` digits, written without leading zeros.
std::optional<std::uint64_t> TakeDecimal(std::string_view& text, std::size_t max_digits,
                                         std::uint64_t max_value) {
  std::size_t count = 0;
  std::uint64_t value = 0;
  while (count < text.size() && text[count] >= '0' && text[count] <= '9') {
    if (count == max_digits) {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(text[count] - '0');
    // Tests before multiplying, so `value` cannot overflow. With a maximum of 4294967295 and
    // 429496729 read so far, a final 5 passes (4294967290 / 10 is 429496729), while a 6 is
    // refused. The subtraction needs `max_value` to be at least 9.
    if (value > (max_value - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
    ++count;
  }
  // One spelling for each number: "0" is accepted, "007" and an empty field are not.
  if (count == 0 || (count > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  text.remove_prefix(count);
  return value;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected) {
    return false;
  }
  text.remove_prefix(expected.size());
  return true;
}

}  // namespace

void FormatHiddenName(const HiddenName& name, std::span<char, kHiddenNameSize> out) {
  // 9 + 8 + 1 + 8 + 1 + 20 + 1 + 10 + 4 characters at most, and the zero.
  std::size_t at = 0;
  Append(out.data(), at, kPrefix);
  AppendHex(out.data(), at, name.host);
  out[at++] = '-';
  AppendHex(out.data(), at, name.boot);
  out[at++] = '-';
  AppendDecimal(out.data(), at, name.pid);
  out[at++] = '-';
  AppendDecimal(out.data(), at, name.number);
  Append(out.data(), at, kSuffix);
  out[at] = '\0';
}

std::string HiddenNameText(const HiddenName& name) {
  char text[kHiddenNameSize];
  FormatHiddenName(name, text);
  return text;
}

std::optional<HiddenName> ParseHiddenName(std::string_view text) {
  if (!TakeText(text, kPrefix)) {
    return std::nullopt;
  }
  const auto host = TakeHex(text);
  if (!host || !TakeText(text, "-")) {
    return std::nullopt;
  }
  const auto boot = TakeHex(text);
  if (!boot || !TakeText(text, "-")) {
    return std::nullopt;
  }
  const auto pid = TakeDecimal(text, 20, UINT64_MAX);
  if (!pid || !TakeText(text, "-")) {
    return std::nullopt;
  }
  const auto number = TakeDecimal(text, 10, UINT32_MAX);
  // The whole remainder is compared, so anything after the suffix makes the name foreign.
  if (!number || text != kSuffix) {
    return std::nullopt;
  }
  return HiddenName{*host, *boot, *pid, static_cast<std::uint32_t>(*number)};
}

bool IsLeftOver(const HiddenName& found, const HiddenNameOrigin& here,
                const std::function<bool(std::uint64_t pid)>& may_be_writer,
                const std::function<bool()>& written_before_boot) {
  if (!here.known || found.host != here.host) {
    return false;
  }
  // A process id is only comparable under the same boot tag. If the id has since gone to another
  // process, the file may be kept, which is the harmless mistake.
  if (found.boot == here.boot) {
    return !may_be_writer(found.pid);
  }
  // A different tag can also come from another set of process ids on this same running machine, so
  // the tag alone proves nothing and the file's age decides.
  return written_before_boot();
}

// The tags are compared between runs, so a change to this calculation would make names already on
// disk look like another machine's, and they would never be removed.
std::uint32_t NameTag(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // alter the tag; the product wraps modulo 2^32.
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return hash;
}

}  // namespace tolvane::disk
