// What the page's Worker asks of the library: a file's names, packing it in the page's run,
// reading an image and extracting what it carries. Every answer is JSON, valid until the next
// call; the Worker shows what it is told.

#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "app/pack_messages.h"
#include "format/name_field.h"
#include "format/text_encoding.h"
#include "pack/file_packer.h"
#include "pack/images_in_folder.h"
#include "read/image_verdict.h"
#include "read/stream_db_reader.h"
#include "web/src/browser_error.h"
#include "web/src/browser_file_system.h"
#include "web/src/handheld_groups.h"
#include "web/src/json_writer.h"
#include "web/src/unpacked_name.h"

namespace {

using stream_db::PackOutcome;
using stream_db::PackResult;
using stream_db::web::BrowserError;
using stream_db::web::JsonObject;
using stream_db::web::JsonString;

// Tells the Worker how far the file is, for its progress bar.
EM_JS(void, web_copied, (double bytes), { Module.host.copied(bytes); });

// The page's run: one for as long as the page keeps its list, so that it never offers two images
// of one name, and its warnings cover every file of the list.
struct PageRun {
  stream_db::web::BrowserFileSystem file_system;
  std::unique_ptr<stream_db::PackRun> run;
  stream_db::web::HandheldGroups groups;
  PackOutcome last;  // what the run reported of the file packed last
};

PageRun& Page() {
  static PageRun page;
  return page;
}

std::string& Answer() {
  static std::string answer;
  return answer;
}

const char* Give(std::string json) {
  Answer() = std::move(json);
  return Answer().c_str();
}

std::string_view Text(const char* bytes, int size) {
  return {bytes, static_cast<std::size_t>(size)};
}

std::string JsonList(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (const auto& text : texts) {
    list += (list.size() > 1 ? "," : "") + JsonString(text);
  }
  return list + "]";
}

// Why a file was not packed, as `tolvane pack` says it.
std::string EnglishFailure(const PackOutcome& outcome) {
  const std::string image = ShownName(outcome.output_path);
  if (outcome.result == PackResult::OutputWrittenThisRun) {
    return "'" + image + "' was already written by this run from " +
           ShownName(outcome.earlier_source.substr(outcome.earlier_source.find('/') + 1));
  }
  std::string text(stream_db::DescribePackResult(outcome.result));
  if (outcome.result == PackResult::OutputNotCreated ||
      outcome.result == PackResult::OutputWriteFailed) {
    text += " '" + image + "'";
  }
  if (outcome.error) {
    text += ": " + outcome.error.message();
  }
  return text;
}

// As the dialog says it, with the browser's own reasons in words of their own.
std::string FrenchFailure(std::string_view name, const PackOutcome& outcome) {
  const std::string start = "Impossible de transformer « " + ShownName(name) + " » : ";
  if (outcome.error == BrowserError::NotReadable) {
    return start + "le navigateur ne peut pas lire ce fichier.";
  }
  if (outcome.error == BrowserError::Gone) {
    return start + "le fichier n'est plus là où il a été choisi.";
  }
  PackFailure failure;
  failure.source_path = std::string(name);
  failure.outcome = outcome;
  return PackFailureText(failure);
}

// Palm time is seconds since 1904-01-01 00:00:00 UTC.
std::string CalendarDate(std::uint32_t palm_time) {
  using namespace std::chrono;
  const sys_seconds time{seconds{std::int64_t{palm_time} - stream_db::kPalmEpochOffset}};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string Code(const std::array<std::byte, 4>& code) {
  return stream_db::web::ShownNameField({reinterpret_cast<const char*>(code.data()), code.size()});
}

std::string JsonExtent(const std::optional<stream_db::ImageExtent>& extent) {
  return extent ? JsonObject().Add("offset", extent->offset).Add("size", extent->size).Text()
                : "null";
}

// The verdict and details `tolvane info` gives.
std::string ReportJson(const stream_db::ImageReport& report) {
  const stream_db::ImageVerdict verdict = stream_db::JudgeImage(report);
  JsonObject json;
  json.Add("verdict", stream_db::VerdictCode(verdict))
      .Add("verdict_text", stream_db::DescribeVerdict(report))
      .Add("size", report.file_size);
  // A file that is no Palm database has no fields worth showing: its bytes mean nothing there.
  if (report.header_complete && verdict != stream_db::ImageVerdict::NotPalmDatabase) {
    json.Add("name", stream_db::web::ShownNameField(report.Name()))
        .Add("type", Code(report.type))
        .Add("creator", Code(report.creator))
        .Add("attributes", std::uint64_t{report.attributes})
        .Add("version", std::uint64_t{report.version})
        .Add("created", CalendarDate(report.creation_date))
        .Add("modified", CalendarDate(report.modification_date));
    if (report.last_backup_date == 0) {
      json.AddRaw("backed_up", "null");
    } else {
      json.Add("backed_up", CalendarDate(report.last_backup_date));
    }
    json.Add("records", std::uint64_t{report.record_count})
        .Add("data_size", report.data_size)
        .AddRaw("app_info", JsonExtent(report.app_info))
        .AddRaw("sort_info", JsonExtent(report.sort_info));
  }
  std::string problems = "[";
  for (const auto& problem : report.problems) {
    problems +=
        (problems.size() > 1 ? "," : "") +
        JsonObject().Add("offset", problem.offset).Add("description", problem.description).Text();
  }
  json.Add("problem_count", report.problem_count).AddRaw("problems", problems + "]");
  return json.Text();
}

}  // namespace

extern "C" {

// The names a file of `name` gets: the handheld's (its Name field), and whether it is read as an
// image rather than packed (a name ending in ".pdb"; the image itself decides).
EMSCRIPTEN_KEEPALIVE const char* tolvane_describe(const char* name_bytes, int name_size) {
  const std::string_view name = Text(name_bytes, name_size);
  return Give(
      JsonObject()
          .Add("handheld_name", stream_db::web::ShownNameField(stream_db::HandheldNameFor(name)))
          .Add("image_name", std::string(name) + std::string(stream_db::kOutputSuffix))
          .Add("read_first", stream_db::HasImageSuffix(name))
          .Text());
}

// Packs the page's file `file` into the page's run. The image, when there is one, has been
// offered to the Worker before this returns.
EMSCRIPTEN_KEEPALIVE const char* tolvane_pack(int file, const char* name_bytes, int name_size) {
  PageRun& page = Page();
  const std::string_view name = Text(name_bytes, name_size);
  if (!page.run) {
    stream_db::PackOptions options;
    options.file_system = &page.file_system;
    options.copied = [](std::uint64_t bytes) { web_copied(static_cast<double>(bytes)); };
    page.run = std::make_unique<stream_db::PackRun>(
        std::move(options),
        [&page](const std::string&, const PackOutcome& outcome) { page.last = outcome; });
  }
  page.last = {};
  page.run->Pack(stream_db::web::PathOfFile(file, name));
  const PackOutcome& outcome = page.last;
  JsonObject json;
  if (outcome.result == PackResult::Packed) {
    page.groups.Add(name, stream_db::HandheldNameFor(name),
                    stream_db::NameFieldReplacesCharacters(name));
    json.Add("status", "packed").Add("image", outcome.output_path);
  } else if (outcome.error == BrowserError::Cancelled) {
    json.Add("status", "cancelled");
  } else {
    json.Add("status", "refused")
        .Add("en", EnglishFailure(outcome))
        .Add("fr", FrenchFailure(name, outcome));
  }
  return Give(json.Text());
}

// The warnings about handheld names for the files packed since the page's list was cleared.
EMSCRIPTEN_KEEPALIVE const char* tolvane_warnings() {
  const auto warnings = Page().groups.Current();
  return Give(JsonObject()
                  .AddRaw("en", JsonList(warnings.english))
                  .AddRaw("fr", JsonList(warnings.french))
                  .Text());
}

// The list is cleared: a new run begins, in which any name may come again.
EMSCRIPTEN_KEEPALIVE void tolvane_clear() {
  Page().run.reset();
  Page().groups.Clear();
}

// Reads the page's file `file` as an image: its verdict and details, and when it is valid the
// file it carries, offered under the name `tolvane unpack` gives it.
EMSCRIPTEN_KEEPALIVE const char* tolvane_inspect(int file, const char* name_bytes, int name_size) {
  const std::string_view name = Text(name_bytes, name_size);
  const auto source = stream_db::web::OpenBrowserImage(file);
  const std::string unpacked_name = stream_db::web::UnpackedNameFor(name);
  stream_db::web::BrowserOutput output(unpacked_name);
  const stream_db::ImageReport report = stream_db::ReadImage(
      *source, [&output](std::span<const std::byte> bytes) { return output.Write(bytes); });
  const bool cancelled = report.read_error == BrowserError::Cancelled;
  const bool valid = !cancelled && report.IsValid() &&
                     stream_db::JudgeImage(report) == stream_db::ImageVerdict::Valid;
  if (valid) {
    output.PutInPlace();
  }
  return Give(JsonObject()
                  .Add("status", cancelled ? "cancelled"
                                 : valid   ? "read"
                                           : "invalid")
                  .Add("extract", valid ? unpacked_name : std::string())
                  .AddRaw("report", ReportJson(report))
                  .Text());
}
}
