// `tolvane info [-v] [--json] IMAGE...`: what each image holds and whether a handheld can read it.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "cli/commands.h"
#include "cli/handheld_names.h"
#include "cli/help_texts.h"
#include "cli/options.h"
#include "cli/printable_name.h"
#include "cli/texts.h"
#include "format/calendar_date.h"
#include "format/text_encoding.h"
#include "pack/handheld_names.h"
#include "read/image_file.h"
#include "read/image_verdict.h"
#include "read/stream_db_reader.h"

namespace tolvane::cli {

namespace {

using format::AppendUtf8;
using format::CalendarDate;
using format::Windows1252CodePoint;
using read::ImageReport;

using read::ImageVerdict;

// --- Characters -------------------------------------------------------------------------------

// Control characters, C0 and C1, would let an image's bytes steer the terminal.
bool IsControl(char32_t c) {
  // 0x7F is DEL, and C1 runs from 0x80 to 0x9F; 0xA0, the no-break space, is the first character
  // past them. JSON itself demands an escape only below 0x20.
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Takes a decoded code point, not a byte, so both encodings can share it. The caller writes the
// quotes around the string.
void AppendJsonCharacter(std::string& out, char32_t c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (IsControl(c)) {
    out += "\\u00" + format::HexDigits(static_cast<std::uint32_t>(c), 2);
  } else {
    AppendUtf8(out, c);
  }
}

std::string JsonFromWindows1252(std::string_view windows1252) {
  std::string out = "\"";
  for (char byte : windows1252) {
    // Where char is signed, a byte such as 0xE9 is negative; the cast makes it 233 before the
    // lookup.
    AppendJsonCharacter(out, Windows1252CodePoint(static_cast<unsigned char>(byte)));
  }
  return out + "\"";
}

// A file name, taken as UTF-8; a byte that is not valid UTF-8 becomes U+FFFD.
std::string JsonFromUtf8(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    // DecodeUtf8 moves `i` past a character it can decode. On a stray byte the loop has to step on
    // by itself, or it would never end: 'a', 0xFF, 'b' comes out as a, U+FFFD, b.
    const auto c = format::DecodeUtf8(utf8, i);
    if (!c) {
      ++i;
    }
    AppendJsonCharacter(out, c.value_or(0xFFFD));
  }
  return out + "\"";
}

// Walks the text as JsonFromUtf8 does, but stops at the first byte that does not decode. Empty
// text counts as UTF-8.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!format::DecodeUtf8(text, i)) {
      return false;
    }
  }
  return true;
}

// `"file"`, and where the name is not UTF-8, which `"file"` can only show with U+FFFD in place of
// each stray byte, `"file_bytes"`: its bytes in hex, so that no two names print alike.
std::string JsonFileFields(const std::string& path) {
  // Returns bare members without braces, so PrintJson and TellNotOpened can both put them first in
  // their own object.
  std::string fields = "\"file\":" + JsonFromUtf8(path);
  if (!IsUtf8(path)) {
    fields += ",\"file_bytes\":\"";
    for (char byte : path) {
      fields += format::HexDigits(static_cast<unsigned char>(byte), 2);
    }
    fields += '"';
  }
  return fields;
}

// A view into the array, with no terminating zero: it is good only as long as the report that
// holds the bytes.
std::string_view Chars(const std::array<std::byte, 4>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// --- Fields -----------------------------------------------------------------------------------

std::string HexWord(std::uint32_t value, int digits) {
  return "0x" + format::HexDigits(value, digits);
}

// The index in kNames is the bit number, lowest bit first, so the order of the entries must not
// change. 0x0088 has bits 3 and 7 set and gives "backup, file stream". Zero gives an empty string,
// which is why PrintText leaves out the parentheses then.
std::string AttributeNames(std::uint16_t attributes) {
  static constexpr std::array<const char*, 16> kNames = {
      format::TrLater("resource"),        format::TrLater("read-only"),
      format::TrLater("app-info dirty"),  format::TrLater("backup"),
      format::TrLater("install newer"),   format::TrLater("reset after install"),
      format::TrLater("copy prevention"), format::TrLater("file stream"),
      format::TrLater("hidden"),          format::TrLater("launchable data"),
      format::TrLater("recyclable"),      format::TrLater("bundle"),
      format::TrLater("bit 12"),          format::TrLater("bit 13"),
      format::TrLater("bit 14"),          format::TrLater("open")};
  std::string names;
  for (std::size_t bit = 0; bit < kNames.size(); ++bit) {
    if ((attributes >> bit) & 1u) {
      names += (names.empty() ? "" : ", ") + std::string(Tr(kNames[bit]));
    }
  }
  return names;
}

// --- Output -----------------------------------------------------------------------------------

// The labels of the text form, in one column as wide as the longest.
enum Label {
  kSize,
  kName,
  kType,
  kCreator,
  kAttributes,
  // Inside this unnamed namespace the enumerator hides the kVersion of cli/help_texts.h. After the
  // namespace closes, the bare name would be ambiguous.
  kVersion,
  kCreated,
  kModified,
  kBackedUp,
  kRecords,
  kDataSize,
  kAppInfo,
  kSortInfo,
  kProblems,
  kLabelCount
};
// In the order of Label, which indexes it. A label added to the enum alone still compiles and
// leaves a null pointer at the end of this array.
constexpr std::array<const char*, kLabelCount> kLabels = {
    format::TrLater("size:"),      format::TrLater("name:"),       format::TrLater("type:"),
    format::TrLater("creator:"),   format::TrLater("attributes:"), format::TrLater("version:"),
    format::TrLater("created:"),   format::TrLater("modified:"),   format::TrLater("backed up:"),
    format::TrLater("records:"),   format::TrLater("data size:"),  format::TrLater("app info:"),
    format::TrLater("sort info:"), format::TrLater("problems:")};

// Counts code points by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. "größe:"
// has 8 bytes but takes 6 columns, so padding by size() would put its value two columns too far
// left.
std::size_t Columns(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) {
    columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return columns;
}

// "  size:         ", the label and the spaces to the column of the values.
class Labels {
 public:
  // The labels are translated when the object is made, not at program start, and the width is
  // measured on the translations. The 1 added keeps a space after the longest label.
  Labels() {
    for (std::size_t i = 0; i < kLabelCount; ++i) {
      texts_[i] = Tr(kLabels[i]);
      width_ = std::max(width_, Columns(texts_[i]) + 1);
    }
  }
  std::string operator()(Label label) const {
    const std::string& text = texts_[label];
    // The constructor made width_ greater than the columns of each label, so this unsigned
    // subtraction cannot wrap.
    return "  " + text + std::string(width_ - Columns(text), ' ');
  }

 private:
  std::array<std::string, kLabelCount> texts_;
  // The least width. The longest English label, "attributes:", needs only 12, so in English the
  // values start 14 columns after the indent.
  std::size_t width_ = 14;
};

std::string Bytes(std::uint64_t count) {
  // Both English forms are the same, but the count is still passed, for languages that tell the
  // numbers apart.
  return Filled(TrPlural("{0} bytes", "{0} bytes", count), {std::to_string(count)});
}

std::string Extent(const read::ImageExtent& extent) {
  return Filled(Tr("offset {0}, {1}"), {std::to_string(extent.offset), Bytes(extent.size)});
}

void PrintText(const std::string& path, const ImageReport& report, std::ostream& out) {
  const ImageVerdict verdict = read::JudgeImage(report);
  const Labels label;
  out << About(PrintableName(path), read::DescribeVerdict(report)) << '\n';
  // The first line, with the verdict, is out already; for such a file only its size follows.
  if (!report.header_complete || verdict == ImageVerdict::NotPalmDatabase) {
    // Its bytes would mean nothing as a name, a type or dates.
    out << label(kSize) << Bytes(report.file_size) << '\n';
    return;
  }
  // These three are bytes from the image, so they go through PrintableNameField rather than
  // straight to the terminal.
  out << label(kName) << PrintableNameField(report.Name()) << '\n'
      << label(kType) << PrintableNameField(Chars(report.type)) << '\n'
      << label(kCreator) << PrintableNameField(Chars(report.creator)) << '\n'
      << label(kAttributes) << HexWord(report.attributes, 4);
  if (report.attributes != 0) {
    out << " (" << AttributeNames(report.attributes) << ')';
  }
  out << '\n'
      << label(kVersion) << report.version << '\n'
      << label(kCreated) << CalendarDate(report.creation_date, ' ', " UTC") << '\n'
      << label(kModified) << CalendarDate(report.modification_date, ' ', " UTC") << '\n'
      << label(kBackedUp)
      << (report.last_backup_date == 0 ? std::string(Tr("never"))
                                       : CalendarDate(report.last_backup_date, ' ', " UTC"))
      << '\n'
      << label(kRecords) << report.record_count << '\n'
      << label(kDataSize) << Bytes(report.data_size) << '\n';
  if (report.app_info) {
    out << label(kAppInfo) << Extent(*report.app_info) << '\n';
  }
  if (report.sort_info) {
    out << label(kSortInfo) << Extent(*report.sort_info) << '\n';
  }
  if (report.problem_count == 0) {
    return;
  }
  out << label(kProblems) << report.problem_count << '\n';
  for (const auto& problem : report.problems) {
    out << "    "
        << Filled(Tr("offset {0}: {1}"), {std::to_string(problem.offset), problem.description})
        << '\n';
  }
  // `problems` may hold fewer entries than were counted: with a count of 25 and 20 entries, the
  // last line says "(and 5 more)".
  if (report.problem_count > report.problems.size()) {
    const std::uint64_t more = report.problem_count - report.problems.size();
    out << "    "
        << Filled(TrPlural("(and {0} more)", "(and {0} more)", more), {std::to_string(more)})
        << '\n';
  }
}

std::string JsonDate(std::uint32_t palm_time) {
  // 'T' and "Z" are the marks of ISO 8601, where PrintText uses a space and " UTC" for the same
  // date.
  return '"' + CalendarDate(palm_time, 'T', "Z") + '"';
}

// An absent block is written as null, so the key is there in each object PrintJson writes.
std::string JsonExtent(const std::optional<read::ImageExtent>& extent) {
  if (!extent) {
    return "null";
  }
  return "{\"offset\":" + std::to_string(extent->offset) +
         ",\"size\":" + std::to_string(extent->size) + "}";
}

// Writes the whole report as one object on one line. Text from the image or the system goes
// through the Json functions, which add the quotes and escapes; numbers are written as they are.
void PrintJson(const std::string& path, const ImageReport& report, std::ostream& out) {
  out << "{" << JsonFileFields(path) << ",\"verdict\":\""
      << read::VerdictCode(read::JudgeImage(report))
      << "\",\"verdict_text\":" << JsonFromUtf8(read::DescribeVerdict(report))
      << ",\"size\":" << report.file_size;
  // Asks only for a complete header, unlike PrintText: a file judged not to be a Palm database
  // still gets its raw header values here, and the verdict tells what they are worth. A backup
  // date of 0 becomes null, where the text form says "never".
  if (report.header_complete) {
    out << ",\"name\":" << JsonFromWindows1252(report.Name())
        << ",\"type\":" << JsonFromWindows1252(Chars(report.type))
        << ",\"creator\":" << JsonFromWindows1252(Chars(report.creator))
        << ",\"attributes\":" << report.attributes << ",\"version\":" << report.version
        << ",\"created\":" << JsonDate(report.creation_date)
        << ",\"modified\":" << JsonDate(report.modification_date) << ",\"backed_up\":"
        << (report.last_backup_date == 0 ? "null" : JsonDate(report.last_backup_date))
        << ",\"modification_number\":" << report.modification_number
        << ",\"unique_id_seed\":" << report.unique_id_seed
        << ",\"next_record_list\":" << report.next_record_list
        << ",\"records\":" << report.record_count;
  } else {
    // The same twelve keys as in the branch above, so a reader finds them in either case. A field
    // added there must be added here.
    out << ",\"name\":null,\"type\":null,\"creator\":null,\"attributes\":null,\"version\":null"
           ",\"created\":null,\"modified\":null,\"backed_up\":null,\"modification_number\":null"
           ",\"unique_id_seed\":null,\"next_record_list\":null,\"records\":null";
  }
  // `problem_count` is the full count and can be larger than the length of the `problems` array.
  out << ",\"data_size\":" << report.data_size << ",\"app_info\":" << JsonExtent(report.app_info)
      << ",\"sort_info\":" << JsonExtent(report.sort_info)
      << ",\"valid\":" << (read::JudgeImage(report) == ImageVerdict::Valid ? "true" : "false")
      << ",\"problem_count\":" << report.problem_count << ",\"problems\":[";
  for (std::size_t i = 0; i < report.problems.size(); ++i) {
    out << (i ? "," : "") << "{\"offset\":" << report.problems[i].offset
        << ",\"description\":" << JsonFromUtf8(report.problems[i].description) << '}';
  }
  out << "],\"read_error\":";
  if (report.read_error) {
    out << "{\"offset\":" << report.read_error_offset
        << ",\"message\":" << JsonFromUtf8(report.read_error.message()) << '}';
  } else {
    out << "null";
  }
  out << "}\n";
}

// Why `path` cannot be opened, on `err`, and with --json as its line of the output.
void TellNotOpened(const std::string& path, const std::error_code& error, bool json,
                   std::ostream& out, std::ostream& err) {
  // The message goes to `err` in both modes, so `out` carries nothing but JSON lines when --json
  // is given.
  err << "tolvane: " << About(PrintableName(path), error.message()) << '\n';
  if (json) {
    out << "{" << JsonFileFields(path) << ",\"error\":" << JsonFromUtf8(error.message()) << "}\n";
  }
}

// One warning per handheld name that images given share.
void WarnOfSharedNames(pack::HandheldNameGroups& names, const std::vector<std::string>& images,
                       bool name_all, std::ostream& err) {
  for (const auto& group : names.Shared()) {
    std::vector<std::string> files;
    for (const std::size_t file : group.files) {
      // The groups hold the indexes that RunInfoCommand passed to Add, which are positions in
      // `images`; this turns them back into the paths as the user gave them.
      files.push_back(images[file]);
    }
    err << "tolvane: " << Warning(SharedNameText(files, group.name, name_all)) << '\n';
  }
}

}  // namespace

// Parses the options, then opens, reads, judges and prints each image in the order given, and
// warns of shared names at the end. A failing image sets the status to 1 and the loop goes on, so
// one bad file does not keep the rest from being shown.
int RunInfoCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  bool json = false;
  bool verbose = false;
  bool help = false;
  std::vector<std::string> images;
  // ParseOptions sets the flags through these pointers and puts the remaining arguments into
  // `images`.
  const CliOption options[] = {
      {"json", 0, &json}, {"verbose", 'v', &verbose}, {"help", 'h', &help}};
  if (!ParseOptions(args, "info", options, images, err)) {
    return kExitUsage;
  }
  // Comes before the check for images, so that `tolvane info --help` works with no image given.
  if (help) {
    out << Tr(kInfoHelp);
    return kExitOk;
  }
  if (images.empty()) {
    err << "tolvane info: " << Tr("no image given") << '\n';
    PointToHelp("info", err);
    return kExitUsage;
  }

  int status = kExitOk;
  bool first = true;
  // By the first index each path was given at: the same file given twice is one database.
  pack::HandheldNameGroups names;
  std::unordered_map<std::string, std::size_t> first_given;
  const auto disk = disk::MakeRealFileSystem();
  for (std::size_t given = 0; given < images.size(); ++given) {
    const std::string& path = images[given];
    if (path.empty()) {  // in the words pack and unpack use
      err << "tolvane: " << About(Quoted(""), Tr("empty file name")) << '\n';
      if (json) {
        out << "{\"file\":\"\",\"error\":\"empty file name\"}\n";
      }
      status = kExitSomeFailed;
      continue;
    }
    std::error_code error;
    const auto source = read::OpenImage(*disk, path, error);
    if (!source) {
      TellNotOpened(path, error, json, out, err);
      status = kExitSomeFailed;
      continue;
    }
    const ImageReport report = read::ReadImage(*source);
    // A read error does not end the work on this image: the report is still judged and printed,
    // and PrintJson adds the error to its object.
    if (report.read_error) {
      err << "tolvane: "
          << About(PrintableName(path),
                   Filled(Tr("read failed at offset {0}: {1}"),
                          {std::to_string(report.read_error_offset), report.read_error.message()}))
          << '\n';
    }
    const ImageVerdict verdict = read::JudgeImage(report);
    if (verdict != ImageVerdict::Valid) {
      status = kExitSomeFailed;
    }
    // An invalid image still takes part in the search for shared names, as long as it is a Palm
    // database with a whole header; otherwise there is no name to compare.
    if (verdict != ImageVerdict::NotPalmDatabase && report.header_complete) {
      // try_emplace keeps the index stored first, so for the arguments a, b, a the indexes passed
      // are 0, 1, 0. The name is made into a string of its own because the report ends with this
      // turn of the loop.
      names.Add(first_given.try_emplace(path, given).first->second, std::string(report.Name()));
    }
    if (json) {
      PrintJson(path, report, out);
    } else {
      // A blank line between two reports, none before the first. `first` stays true past images
      // that could not be opened, since they print no report.
      out << (first ? "" : "\n");
      PrintText(path, report, out);
    }
    first = false;
  }
  // Only now are the groups complete. The warnings leave the status as it is: valid images that
  // share a name still give 0.
  WarnOfSharedNames(names, images, verbose, err);
  return status;
}

}  // namespace tolvane::cli
