// The conversion dialog's behaviour, driven through a fake host: what "...", OK, Cancel and the
// system commands do to the path, the working directory, the disk and the process.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/TolvaneDesktopDlg.h"
#include "app/dialog_host.h"
#include "app/dialog_texts.h"
#include "app/pack_messages.h"
#include "app/start_arguments.h"
#include "disk/disk_error.h"
#include "disk/file_system.h"
#include "disk/path.h"
#include "pack/file_packer.h"
#include "res/resource.h"
#include "tests/disk/fake_file_system.h"
#include "tests/pack/expected_image.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tolvane::app {

namespace fs = std::filesystem;

namespace {

// Stands in for one real window. The chooser behaves like the platform's: a confirmed choice moves
// the working directory to the chosen file's folder.
class FakeHost : public CDialogHost {
 public:
  // One recorded row of the system menu, compared as a whole so that a test can state the expected
  // menu as a list.
  struct MenuEntry {
    bool separator = false;
    unsigned command_id = 0;
    std::string text;
    bool operator==(const MenuEntry&) const = default;
  };

  // Public state serves both directions: a test sets what the dialog will read, such as the box
  // text or the chooser's answer, and afterwards looks at what the dialog did. end_result and
  // exit_status stay empty until EndDialog or ExitProcess is called, so an open dialog can be told
  // from either ending.
  std::string box_text;
  std::optional<fs::path> chosen_file;  // the chooser's answer; nothing: the user cancels
  std::optional<FileChooserRequest> chooser_request;
  std::string about_menu_string = kAboutMenuText;
  bool has_system_menu = true;
  std::vector<MenuEntry> system_menu;
  bool icons_set = false;
  bool refuse_directory_moves = false;  // as for a folder that is gone or may not be entered
  std::vector<std::string> directory_moves;
  int path_end_shows = 0;
  int about_runs = 0;
  std::vector<std::pair<unsigned, std::intptr_t>> default_commands;
  std::optional<DialogResult> end_result;
  std::optional<int> exit_status;
  struct Message {
    MessageKind kind;
    std::string text;
    bool operator==(const Message&) const = default;
  };
  // Kept in the order of the calls, so that index 0 is the first thing the user was told.
  std::vector<Message> messages;

  std::string GetPathText() override { return box_text; }
  void SetPathText(const std::string& text) override { box_text = text; }
  // Knows a single string; another id gives an empty one. A test that clears about_menu_string
  // gets the same answer for the About text, as if it had not loaded.
  std::string LoadResourceString(unsigned id) override {
    return id == IDS_ABOUT_MENU_TEXT ? about_menu_string : "";
  }
  bool HasSystemMenu() override { return has_system_menu; }
  void AppendSystemMenuSeparator() override { system_menu.push_back({true, 0, ""}); }
  void AppendSystemMenuItem(unsigned command_id, const std::string& text) override {
    system_menu.push_back({false, command_id, text});
  }
  void SetWindowIcons() override { icons_set = true; }
  std::optional<FileChooserChoice> RunOpenFileChooser(const FileChooserRequest& request) override {
    // Recorded before the answer is looked at, so that a test with a cancelled chooser can still
    // inspect what was asked for.
    chooser_request = request;
    if (!chosen_file) {
      return std::nullopt;
    }
    // This move does not go through MoveWorkingDirectory: it happens even with
    // refuse_directory_moves set, and directory_moves does not list it. It throws if the folder
    // does not exist.
    fs::current_path(chosen_file->parent_path());
    const std::string folder = chosen_file->parent_path().string() + "/";
    // The second member is the offset at which the file name begins. For "/m/cartes/Nord.gif" the
    // folder with its slash takes 10 characters, so the name starts at 10.
    return FileChooserChoice{chosen_file->string(), folder.size(),
                             chosen_file->filename().string()};
  }
  std::optional<FileChooserChoice> ResolveOutsidePath(const std::string& path) override {
    if (path.empty()) {
      return std::nullopt;
    }
    // Joined to the working directory as it is, without resolving "..", as the Linux host does.
    const fs::path given = fs::path(path).make_preferred();
    const fs::path absolute = given.is_absolute() ? given : fs::current_path() / given;
    const std::string name = absolute.filename().string();
    // A path that ends in a separator has no file name, so "{cartes}/" is turned down just as the
    // empty path is, and the dialog is then expected to leave its box alone.
    if (name.empty()) {
      return std::nullopt;
    }
    const std::string full = absolute.string();
    // The same offset as the chooser gives, here counted back from the end: "/m/cartes/Nord.gif"
    // has 18 characters and its name 8, which gives 10.
    return FileChooserChoice{full, full.size() - name.size(), name};
  }
  bool MoveWorkingDirectory(const std::string& folder) override {
    // Noted even when the move is refused or fails, so the list holds attempts, not successes. The
    // error_code overload below keeps a missing folder from throwing, and the result tells the
    // dialog whether the move took place.
    directory_moves.push_back(folder);
    std::error_code error;
    if (!refuse_directory_moves) {
      fs::current_path(folder, error);
    }
    return !refuse_directory_moves && !error;
  }
  void ShowPathEndAndFocusOk() override { ++path_end_shows; }
  void RunAboutBox() override { ++about_runs; }
  void ShowMessage(MessageKind kind, const std::string& text) override {
    // Checked at the moment of the call, because the final state of the fake would not show
    // whether the message or the ending came first.
    EXPECT_FALSE(end_result || exit_status) << "a message comes before the end";
    messages.push_back({kind, text});
  }
  void DefaultSystemCommand(unsigned command_id, std::intptr_t parameter) override {
    default_commands.emplace_back(command_id, parameter);
  }
  void EndDialog(DialogResult result) override {
    EXPECT_FALSE(exit_status) << "the dialog is not ended after the process";
    end_result = result;
  }
  // Only records the status and returns, unlike a real exit, so whatever the dialog does after
  // this call still runs under test.
  void ExitProcess(int status) override { exit_status = status; }
};

// Lists one level, folders included. Comparing two such sets finds a stray or missing file, a
// leftover temporary one among them, and does not depend on the order in which the system lists a
// directory.
std::set<std::string> FileNamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A file that cannot be opened reads as an empty vector; no error is raised here.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Byte i is (7 * i + 3) mod 256: 3, 10, 17 and so on, with 255 at i = 36 and 6 at i = 37. The
// pattern goes through all 256 values before it repeats, so neighbouring bytes differ and a
// dropped or shifted byte shows in a comparison. Equal sizes give equal contents.
void WriteBytes(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < size; ++i) {
    out.put(static_cast<char>((i * 7 + 3) & 0xFF));
  }
}

// The image of `source` named `stored_name`, whole, as expected_image.h makes it from the layout;
// its date is the one it carries.
void ExpectImageOf(const fs::path& image_path, const std::string& stored_name,
                   const std::vector<std::uint8_t>& source) {
  const std::vector<std::uint8_t> image = ReadAll(image_path);
  // The vectors are compared inside EXPECT_TRUE so that a mismatch reports the path and the size
  // instead of printing the bytes.
  EXPECT_TRUE(image == expected::Image(stored_name, expected::DateOf(image), source))
      << image_path << " is not the image of its source (" << image.size() << " bytes)";
}

// More than the 63 characters a Windows chooser title holds.
constexpr const char* kLongName =
    "Carte topographique du massif nord, feuille 12, edition de printemps 2026.gif";

// A folder of maps and a separate folder the program starts in.
class ConversionDialogTest : public testing::Test {
 protected:
  // The sources and the starting folder are kept apart so that an image written beside its source
  // can be told from one written into the working directory. The random suffix separates runs that
  // share a temporary directory. The old working directory is saved before the move, because
  // TearDown has to go back to it.
  void SetUp() override {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("tolvane-dialog-test-" + std::to_string(random()));
    maps_ = root_ / "cartes";
    start_ = root_ / "depart";
    fs::create_directories(maps_);
    fs::create_directories(start_);
    WriteBytes(maps_ / "Nord.gif", 5000);  // two blocks, the last one partial
    WriteBytes(maps_ / "Sud.inf", 10);     // one block
    WriteBytes(maps_ / kLongName, 1);
    previous_directory_ = fs::current_path();
    fs::current_path(start_);
  }
  void TearDown() override {
    // Leaving comes first: a system may refuse to remove a folder that is a process's working
    // directory, and the next test needs to start from one that exists.
    fs::current_path(previous_directory_);
    fs::remove_all(root_);
  }

  // "{cartes}" and "{depart}" in a case's text stand for the two folders; "/" for the system's
  // separator, as the chooser writes it.
  std::string Expand(std::string text) const {
    for (const auto& [token, dir] : {std::pair{"{cartes}", maps_}, std::pair{"{depart}", start_}}) {
      // Searches again from the beginning after each replacement, so a token may occur several
      // times. The loop ends because the folder path put in does not contain the token itself.
      for (std::size_t at; (at = text.find(token)) != std::string::npos;) {
        text.replace(at, std::string(token).size(), dir.string());
      }
    }
    return fs::path(text).make_preferred().string();
  }

  // The same for a message, where "{ici}" is the working directory as the system gives it and
  // "{/}" the system's separator; nothing else in the text is touched.
  std::string ExpandText(std::string text) const {
    // "{ici}" is looked up when this function runs, so call it while the working directory is
    // still the one the message speaks of.
    const std::pair<const char*, std::string> tokens[] = {
        {"{cartes}", maps_.string()},
        {"{depart}", start_.string()},
        {"{ici}", fs::current_path().string()},
        {"{/}", std::string(1, static_cast<char>(fs::path::preferred_separator))}};
    for (const auto& [token, value] : tokens) {
      for (std::size_t at; (at = text.find(token)) != std::string::npos;) {
        text.replace(at, std::string(token).size(), value);
      }
    }
    return text;
  }

  fs::path root_, maps_, start_, previous_directory_;
  FakeHost host_;
};

// One user session: what the box holds, then each press.
struct Step {
  // Each kind has its branch in the session test's switch. kType, kRefuseDirectoryMoves and
  // kRemoveStartFolder change the dialog's surroundings without calling it; the other kinds call
  // one of its handlers.
  enum Kind {
    kType,
    kBrowse,
    kBrowseCancelled,
    kOutside,
    kRefuseDirectoryMoves,
    kOk,
    kCancel,
    kRemoveStartFolder
  } kind;
  // kType: the box's new text; kBrowse: the file chosen in {cartes}; kOutside: the path given
  // on the command line or dropped.
  std::string text;
};
Step Type(std::string text) {
  return {Step::kType, std::move(text)};
}
Step Browse(std::string name) {
  return {Step::kBrowse, std::move(name)};
}
Step Outside(std::string path) {
  return {Step::kOutside, std::move(path)};
}
const Step kBrowseCancelled{Step::kBrowseCancelled, ""};
const Step kRefuseDirectoryMoves{Step::kRefuseDirectoryMoves, ""};
const Step kOk{Step::kOk, ""};
const Step kCancel{Step::kCancel, ""};
const Step kRemoveStartFolder{Step::kRemoveStartFolder, ""};

// The state expected after the last step. With neither end_result nor exit_status the dialog must
// still be open. No case sets both, since a failed conversion exits the process without ending the
// dialog first.
struct SessionCase {
  const char* name;
  std::vector<Step> steps;
  std::string box_after;
  const char* working_directory_after;  // "cartes" or "depart"
  std::optional<DialogResult> end_result = {};
  std::optional<int> exit_status = {};
  // Each name must be that of a source in {cartes} followed by ".pdb": the test strips the last
  // four characters to find the source, whichever folder the image is expected in.
  std::set<std::string> new_in_maps = {};   // besides the three sources
  std::set<std::string> new_in_start = {};  // the folder the program started in
  // Null leaves the wording unchecked; exactly one error message is still required whenever
  // exit_status is set.
  const char* failure_text = nullptr;       // checked here where no other test checks it
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing parameter
// would be printed as raw bytes instead of by name.
void PrintTo(const SessionCase& session, std::ostream* out) {
  *out << session.name;
}

class ConversionDialogSessionTest : public ConversionDialogTest,
                                    public testing::WithParamInterface<SessionCase> {};

TEST_P(ConversionDialogSessionTest, EndsWithTheRightFilesAndStatus) {
  const SessionCase& session = GetParam();
  CTolvaneDesktopDlg dlg(host_);
  ASSERT_TRUE(dlg.InitConversionDialog());
  bool start_removed = false;
  for (const Step& step : session.steps) {
    switch (step.kind) {
      case Step::kType:
        // Goes straight into the box without a call to the dialog, as typing does here, so the
        // dialog has to fetch the text itself when OK is pressed.
        host_.box_text = Expand(step.text);
        break;
      case Step::kBrowse:
        // The step holds a bare name, which is made a path in maps_. The fake chooser then moves
        // the working directory there before the dialog receives the answer.
        host_.chosen_file = maps_ / step.text;
        dlg.OnBrowse();
        break;
      case Step::kBrowseCancelled:
        host_.chosen_file.reset();
        dlg.OnBrowse();
        break;
      case Step::kOutside:
        dlg.OnOutsidePath(Expand(step.text));
        break;
      case Step::kRefuseDirectoryMoves:
        // Stays in force for the rest of the session, so a case has to place this step before the
        // choice whose folder is to be refused.
        host_.refuse_directory_moves = true;
        break;
      case Step::kOk:
        dlg.OnConfirm();
        break;
      case Step::kCancel:
        dlg.OnCancel();
        break;
      case Step::kRemoveStartFolder:
        // The working directory vanishes under the program: no output can be created there.
        if (std::error_code error; !fs::remove(start_, error)) {
          GTEST_SKIP() << "this system keeps a working directory from being removed";
        }
        start_removed = true;
        break;
    }
  }
  EXPECT_EQ(host_.box_text, Expand(session.box_after));
  EXPECT_EQ(host_.end_result, session.end_result);
  EXPECT_EQ(host_.exit_status, session.exit_status);
  // A failure is said once, before the process ends; nothing is said otherwise.
  ASSERT_EQ(host_.messages.size(), session.exit_status ? 1u : 0u);
  if (session.exit_status) {
    EXPECT_EQ(host_.messages[0].kind, MessageKind::Error);
  }
  // The cases that give a text also expect an exit status, so the size check above has already
  // made sure that messages[0] exists.
  if (session.failure_text != nullptr) {
    EXPECT_EQ(host_.messages[0].text, ExpandText(session.failure_text));
  }

  std::set<std::string> expected_maps = {"Nord.gif", "Sud.inf", kLongName};
  // The whole folder is compared, so an image in the wrong place or a temporary file left behind
  // fails the case just as a missing image does.
  expected_maps.insert(session.new_in_maps.begin(), session.new_in_maps.end());
  EXPECT_EQ(FileNamesIn(maps_), expected_maps);
  // With the working directory gone, fs::current_path() would throw. The remaining checks are left
  // out, the case's working_directory_after among them; the folder of sources has been compared by
  // now.
  if (start_removed) {
    fs::create_directories(start_);  // for TearDown
    return;
  }
  // The system gives the working directory with symbolic links resolved, while the temporary path
  // may pass through one, so the expected side is made canonical before the two are compared.
  EXPECT_EQ(
      fs::current_path(),
      fs::canonical(std::string(session.working_directory_after) == "cartes" ? maps_ : start_));
  EXPECT_EQ(FileNamesIn(start_), session.new_in_start);
  for (const auto& [dir, names] :
       {std::pair{maps_, session.new_in_maps}, std::pair{start_, session.new_in_start}}) {
    for (const std::string& image_name : names) {
      // Dropping the four characters of ".pdb" turns "Nord.gif.pdb" into "Nord.gif". The result is
      // also the name expected inside the image, which holds because the names packed here are
      // short enough to be stored whole.
      const std::string source_name = image_name.substr(0, image_name.size() - 4);
      ExpectImageOf(dir / image_name, source_name, ReadAll(maps_ / source_name));
    }
  }
}

// Browse and Outside count as choices: the working directory moves to the file's folder and the
// image lands there. A typed path moves nothing. So Type("{cartes}/Sud.inf") with kOk must create
// {depart}/Sud.inf.pdb, while Browse("Nord.gif") with kOk must create {cartes}/Nord.gif.pdb. Text
// typed after a choice is packed from where that choice led, as EditAfterBrowseIsTheOnePacked
// shows with Sud.inf.pdb in {cartes}. Members left out keep the struct's defaults: no ending, no
// new file and no check of the wording.
const SessionCase kSessionCases[] = {
    {.name = "BrowseConfirmedShowsFolderAndName",
     .steps = {Browse("Nord.gif")},
     .box_after = "{cartes}/Nord.gif",
     .working_directory_after = "cartes"},
    {.name = "BrowseCancelledKeepsTheText",
     .steps = {Type("deja/tape.gif"), kBrowseCancelled},
     .box_after = "deja/tape.gif",
     .working_directory_after = "depart"},
    {.name = "LongNameComesBackWhole",
     .steps = {Browse(kLongName)},
     .box_after = std::string("{cartes}/") + kLongName,
     .working_directory_after = "cartes"},
    {.name = "OkWithEmptyPathWritesNothing",
     .steps = {kOk},
     .box_after = "",
     .working_directory_after = "depart",
     .end_result = DialogResult::Ok},
    {.name = "CancelWritesNothing",
     .steps = {Type("{cartes}/Nord.gif"), kCancel},
     .box_after = "{cartes}/Nord.gif",
     .working_directory_after = "depart",
     .end_result = DialogResult::Cancel},
    // From here on the real packer runs.
    {.name = "BrowseThenOkPacksBesideTheSource",
     .steps = {Browse("Nord.gif"), kOk},
     .box_after = "{cartes}/Nord.gif",
     .working_directory_after = "cartes",
     .end_result = DialogResult::Ok,
     .new_in_maps = {"Nord.gif.pdb"}},
    {.name = "TypedPathPacksIntoTheWorkingDirectory",
     .steps = {Type("{cartes}/Sud.inf"), kOk},
     .box_after = "{cartes}/Sud.inf",
     .working_directory_after = "depart",
     .end_result = DialogResult::Ok,
     .new_in_start = {"Sud.inf.pdb"}},
    {.name = "EditAfterBrowseIsTheOnePacked",
     .steps = {Browse("Nord.gif"), Type("{cartes}/Sud.inf"), kOk},
     .box_after = "{cartes}/Sud.inf",
     .working_directory_after = "cartes",
     .end_result = DialogResult::Ok,
     .new_in_maps = {"Sud.inf.pdb"}},
    {.name = "CancelledBrowseKeepsATypedPathThatThenPacks",
     .steps = {Type("{cartes}/Sud.inf"), kBrowseCancelled, kOk},
     .box_after = "{cartes}/Sud.inf",
     .working_directory_after = "depart",
     .end_result = DialogResult::Ok,
     .new_in_start = {"Sud.inf.pdb"}},
    {.name = "MissingSourceEndsTheProcess",
     .steps = {Type("{cartes}/absente.gif"), kOk},
     .box_after = "{cartes}/absente.gif",
     .working_directory_after = "depart",
     .exit_status = -1},
    {.name = "FolderAsSourceEndsTheProcess",
     .steps = {Type("{cartes}"), kOk},
     .box_after = "{cartes}",
     .working_directory_after = "depart",
     .exit_status = -1},
    {.name = "OutputThatCannotBeCreatedEndsTheProcess",
     .steps = {Type("{cartes}/Sud.inf"), kRemoveStartFolder, kOk},
     .box_after = "{cartes}/Sud.inf",
     .working_directory_after = "depart",
     .exit_status = -1},
    // A path from the command line or a drop is taken as a choice: the image goes beside it.
    {.name = "OutsidePathThenOkPacksBesideTheSource",
     .steps = {Outside("{cartes}/Nord.gif"), kOk},
     .box_after = "{cartes}/Nord.gif",
     .working_directory_after = "cartes",
     .end_result = DialogResult::Ok,
     .new_in_maps = {"Nord.gif.pdb"}},
    {.name = "RelativeOutsidePathIsMadeAbsoluteFirst",
     .steps = {Outside("../cartes/Sud.inf"), kOk},
     .box_after = "{depart}/../cartes/Sud.inf",
     .working_directory_after = "cartes",
     .end_result = DialogResult::Ok,
     .new_in_maps = {"Sud.inf.pdb"}},
    {.name = "OutsidePathReplacesATypedOne",
     .steps = {Type("{cartes}/Sud.inf"), Outside("{cartes}/Nord.gif"), kOk},
     .box_after = "{cartes}/Nord.gif",
     .working_directory_after = "cartes",
     .end_result = DialogResult::Ok,
     .new_in_maps = {"Nord.gif.pdb"}},
    {.name = "OutsidePathNamingNoFileChangesNothing",
     .steps = {Type("deja/tape.gif"), Outside(""), Outside("{cartes}/")},
     .box_after = "deja/tape.gif",
     .working_directory_after = "depart"},
    {.name = "CancelAfterOutsidePathWritesNothing",
     .steps = {Outside("{cartes}/Nord.gif"), kCancel},
     .box_after = "{cartes}/Nord.gif",
     .working_directory_after = "cartes",
     .end_result = DialogResult::Cancel},
    {.name = "MissingOutsideFileEndsTheProcessAtOk",
     .steps = {Outside("{cartes}/absente.gif"), kOk},
     .box_after = "{cartes}/absente.gif",
     .working_directory_after = "cartes",
     .exit_status = -1},
    // The file is what cannot be reached: its folder is named, not the image's.
    {.name = "OutsidePathInAMissingFolderEndsTheProcessAtOk",
     .steps = {Outside("{cartes}/perdu/Nord.gif"), kOk},
     .box_after = "{cartes}/perdu/Nord.gif",
     .working_directory_after = "depart",
     .exit_status = -1,
     .failure_text = "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: son dossier, "
                     "«\u00A0{cartes}{/}perdu\u00A0», n'existe pas."},
    // The folder exists but cannot be entered: the image must not land in the old folder.
    {.name = "ChosenFolderOutOfReachEndsTheProcessAtOk",
     .steps = {kRefuseDirectoryMoves, Browse("Nord.gif"), kOk},
     .box_after = "{cartes}/Nord.gif",
     .working_directory_after =
         "cartes",  // the fake chooser got there itself; the dialog could not make sure
     .exit_status = -1,
     .failure_text = "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: son dossier, "
                     "«\u00A0{cartes}\u00A0», "
                     "ne peut pas être ouvert pour y écrire l'image."},
    {.name = "OutsideFolderOutOfReachEndsTheProcessAtOk",
     .steps = {kRefuseDirectoryMoves, Outside("{cartes}/Nord.gif"), kOk},
     .box_after = "{cartes}/Nord.gif",
     .working_directory_after = "depart",
     .exit_status = -1},
    {.name = "PathTypedOverAChoiceOutOfReachPacksAsTyped",
     .steps = {kRefuseDirectoryMoves, Outside("{cartes}/Nord.gif"), Type("{cartes}/Sud.inf"), kOk},
     .box_after = "{cartes}/Sud.inf",
     .working_directory_after = "depart",
     .end_result = DialogResult::Ok,
     .new_in_start = {"Sud.inf.pdb"}},
};

INSTANTIATE_TEST_SUITE_P(Sessions, ConversionDialogSessionTest, testing::ValuesIn(kSessionCases),
                         [](const testing::TestParamInfo<SessionCase>& param_info) {
                           // GoogleTest accepts letters, digits and underscores in a parameter's
                           // name and wants each name to be unique within its suite, so a new case
                           // has to be named accordingly.
                           return std::string(param_info.param.name);
                         });

using fake::Call;

// A file name of 252 characters: its image's name would be 256 long, past what a name may be.
const std::string kNameTooLongForItsImage = std::string(248, 'n') + ".gif";

// One reason for failure per case: set_up prepares the disk or queues a fault, `typed` goes into
// the box, and OK must answer with `text` alone. Both strings may hold folder tokens; `text` may
// also hold {EIO}, for wording that depends on the system.
struct FailureCase {
  const char* name;
  std::string typed;  // into the box, then OK; the working directory is {depart}
  // Runs once the two folders exist and before the dialog is built. It may create real files,
  // queue faults on the disk the dialog will use, or both.
  std::function<void(const fs::path& maps, const fs::path& start, fake::FileSystem& disk)> set_up;
  std::string text;
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
  *out << failure.name;
}

// For the cases where the folders, as SetUp leaves them, already bring the failure about.
const auto kNoSetUp = [](const fs::path&, const fs::path&, fake::FileSystem&) {};
std::error_code Errno(std::errc value) {
  return std::make_error_code(value);
}

// A queued fault names the call that fails and the error it gives, which reaches states that are
// hard to set up for real, such as a full disk. Where real files can show the failure, as with a
// missing source or a read-only image, no fault is queued. The same error can call for different
// texts: permission_denied from OpenSource concerns the right to read the file, while from
// CreateOutput it concerns the right to write in the folder.
const FailureCase kFailureCases[] = {
    {"MissingFile", "{cartes}/Ouest.gif", kNoSetUp,
     "Impossible de transformer «\u00A0Ouest.gif\u00A0»\u00A0: le fichier n'existe pas."},
    {"Folder", "{cartes}", kNoSetUp,
     "Impossible de transformer «\u00A0cartes\u00A0»\u00A0: c'est un dossier, pas un fichier."},
    {"SourceUnreadable", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       disk.faults.push_back(
           {.call = Call::OpenSource, .error = Errno(std::errc::permission_denied)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: vous n'avez pas le droit de lire ce "
     "fichier."},
    // The check comes before the path is used: the path need not lead anywhere.
    {"PathTooLong",
     [] {
       std::string path = "Nord.gif";
       // Each "./" adds two characters without changing where the path leads, so the loop stops
       // one or two characters past the limit. The message must show only the last component,
       // "Nord.gif", and not the long path.
       while (path.size() <= disk::kMaxPathLength) {
         path = "./" + path;
       }
       return path;
     }(),
     kNoSetUp,
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: son chemin est trop long pour ce "
     "système."},
    // In the working directory, so that the path is no longer than the name.
    {"NameTooLongForItsImage", kNameTooLongForItsImage,
     [](const fs::path&, const fs::path& start, fake::FileSystem&) {
       // The source has to exist, so that the name of the image, 252 + 4 = 256 characters, is the
       // one thing in the way.
       WriteBytes(start / kNameTooLongForItsImage, 10);
     },
     "Impossible de transformer «\u00A0" + kNameTooLongForItsImage +
         "\u00A0»\u00A0: son nom est trop long pour qu'on y ajoute «\u00A0.pdb\u00A0»."},
    // Sparse: no disk space is used.
    {"TooLarge", "{cartes}/Grande.gif",
     [](const fs::path& maps, const fs::path&, fake::FileSystem&) {
       WriteBytes(maps / "Grande.gif", 0);
       // 65535 * 4096 is 268,431,360, one byte more than the 268,431,359 that the message gives as
       // the most an image holds. Extending an empty file sets its size without writing that much
       // data.
       fs::resize_file(maps / "Grande.gif", 65535ull * 4096);
     },
     "Impossible de transformer «\u00A0Grande.gif\u00A0»\u00A0: le fichier est trop gros pour une "
     "image, qui en "
     "contient au plus 268\u00A0431\u00A0359 octets."},
    {"ReadFailed", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       // No error is named here; the expected text shows that such a fault is reported as the I/O
       // error.
       disk.faults.push_back({.call = Call::Read});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: la lecture du fichier a échoué "
     "({EIO})."},
    {"SourceChanged", "{cartes}/Nord.gif",
     // A byte fewer than was measured is there to read.
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       // With an empty error the read ends early instead of failing: 4999 bytes arrive where 5000
       // were measured. That has to be told as a change to the file, not as a failed read.
       disk.faults.push_back({.call = Call::Read, .error = {}, .past_byte = 5000 - 1});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: le fichier a été modifié pendant sa "
     "lecture."},
    {"SourceRewrittenAtItsOwnSize", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       // The size is still 5000 here, so counting bytes could not reveal the change; the fault
       // answers a separate question, whether the file changed since it was opened.
       disk.faults.push_back(
           {.call = Call::ChangeSinceOpened, .error = disk::DiskError::WrittenWhileRead});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: le fichier a été modifié pendant sa "
     "lecture."},
    {"FolderAtTheImagesName", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path& start, fake::FileSystem&) {
       // A typed path leaves the working directory at {depart}, so the folder that takes the
       // image's name is created there and not beside the source.
       fs::create_directory(start / "Nord.gif.pdb");
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: un dossier porte déjà le nom de "
     "l'image, "
     "«\u00A0Nord.gif.pdb\u00A0»."},
    // No write bit: refused for root too.
    {"ReadOnlyImage", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path& start, fake::FileSystem&) {
       // The file is written before its write permission is taken away; the other way round the
       // writing itself would be refused.
       WriteBytes(start / "Nord.gif.pdb", 10);
       fs::permissions(start / "Nord.gif.pdb",
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: l'image «\u00A0Nord.gif.pdb\u00A0» "
     "existe déjà et elle est "
     "protégée en écriture."},
    {"FolderNotWritable", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       disk.faults.push_back(
           {.call = Call::CreateOutput, .error = Errno(std::errc::permission_denied)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: vous n'avez pas le droit d'écrire "
     "dans le dossier "
     "«\u00A0{ici}\u00A0»."},
    // The folder refuses, not the image that is there: the folder is named.
    {"FolderNotWritableOverAWritableImage", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path& start, fake::FileSystem& disk) {
       // The fault is the one of FolderNotWritable, now with an ordinary image in place. Its mere
       // presence must not make the message blame the image, as ReadOnlyImage rightly does.
       WriteBytes(start / "Nord.gif.pdb", 10);
       disk.faults.push_back(
           {.call = Call::CreateOutput, .error = Errno(std::errc::permission_denied)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: vous n'avez pas le droit d'écrire "
     "dans le dossier "
     "«\u00A0{ici}\u00A0»."},
    {"ReadOnlyDisk", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       disk.faults.push_back(
           {.call = Call::CreateOutput, .error = Errno(std::errc::read_only_file_system)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: le dossier «\u00A0{ici}\u00A0» est "
     "sur un disque en lecture "
     "seule."},
    {"FolderGone", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       // When a file is being created, "no such file or directory" speaks of the folder meant to
       // hold it; for the source, as in MissingFile, it is the file itself that is missing.
       disk.faults.push_back(
           {.call = Call::CreateOutput, .error = Errno(std::errc::no_such_file_or_directory)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: le dossier «\u00A0{ici}\u00A0» "
     "n'existe plus."},
    {"NameRefused", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       // This error is put down to the image's name, so the message quotes the name and not the
       // folder.
       disk.faults.push_back(
           {.call = Call::CreateOutput, .error = Errno(std::errc::invalid_argument)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: ce système refuse le nom de l'image, "
     "«\u00A0Nord.gif.pdb\u00A0»."},
    {"ImageNotCreatedOtherwise", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       // An error without a sentence of its own: the message falls back on a general wording with
       // the system's description in brackets. WriteFailedOtherwise does the same for writing.
       disk.faults.push_back({.call = Call::CreateOutput, .error = Errno(std::errc::io_error)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: l'image «\u00A0Nord.gif.pdb\u00A0» "
     "ne peut pas être créée "
     "({EIO})."},
    {"DiskFull", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       // A fault on Write strikes after the output has been created, so this case and the next two
       // also check, through the listing of start_, that no unfinished file stays behind.
       disk.faults.push_back({.call = Call::Write, .error = Errno(std::errc::no_space_on_device)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: le disque est plein."},
    {"FileSizeLimit", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       disk.faults.push_back({.call = Call::Write, .error = Errno(std::errc::file_too_large)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: l'image dépasse la taille de fichier "
     "permise ici."},
    {"WriteFailedOtherwise", "{cartes}/Nord.gif",
     [](const fs::path&, const fs::path&, fake::FileSystem& disk) {
       disk.faults.push_back({.call = Call::Write, .error = Errno(std::errc::io_error)});
     },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: l'écriture de l'image "
     "«\u00A0Nord.gif.pdb\u00A0» a échoué "
     "({EIO})."},
};

class ConversionDialogFailureTest : public ConversionDialogTest,
                                    public testing::WithParamInterface<FailureCase> {};

TEST_P(ConversionDialogFailureTest, SaysWhyThenEndsWith255AndWritesNothing) {
  const FailureCase& failure = GetParam();
  // The machine's own disk, for what only it shows, with the calls the case chooses failing.
  fake::FileSystem disk(disk::MakeRealFileSystem());
  // Comes before the two listings, so that files made by set_up count as already there, and before
  // the dialog is built, so that the faults are queued when its first call arrives.
  failure.set_up(maps_, start_, disk);
  const std::set<std::string> maps_before = FileNamesIn(maps_);
  const std::set<std::string> start_before = FileNamesIn(start_);
  CTolvaneDesktopDlg dlg(host_, &disk);
  ASSERT_TRUE(dlg.InitConversionDialog());
  host_.box_text = Expand(failure.typed);
  dlg.OnConfirm();

  std::string text = ExpandText(failure.text);
  const std::string io_error = Errno(std::errc::io_error).message();
  // Filled in at run time because the description of io_error differs between systems; 5 is the
  // length of "{EIO}".
  for (std::size_t at; (at = text.find("{EIO}")) != std::string::npos;) {
    text.replace(at, 5, io_error);
  }
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].kind, MessageKind::Error);
  EXPECT_EQ(host_.messages[0].text, text);
  // The process is given -1; a POSIX parent sees only the low eight bits of it, which is the 255
  // of the test's name.
  EXPECT_EQ(host_.exit_status, -1);
  EXPECT_FALSE(host_.end_result);
  EXPECT_EQ(FileNamesIn(maps_), maps_before);
  EXPECT_EQ(FileNamesIn(start_), start_before);
  std::error_code ignored;
  // ReadOnlyImage leaves a file without write permission, which Windows would refuse to delete. In
  // a case without that file the call only fills `ignored`.
  fs::permissions(start_ / "Nord.gif.pdb", fs::perms::owner_all, ignored);  // for TearDown
}

INSTANTIATE_TEST_SUITE_P(Failures, ConversionDialogFailureTest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The image took its name over the older one, then its folder's sync failed: it is in place, and
// the user is told so, not that nothing was written; the run still ends as a failure.
TEST_F(ConversionDialogTest, AnImageInPlaceWhoseFolderCouldNotBeSyncedIsSaidToBeInPlace) {
  // No real disk is passed in, so the source, the older image and the result are all entries of
  // the fake itself, and nothing is written to the test's folders.
  fake::FileSystem disk;
  disk.sources["Nord.gif"].bytes = std::vector<std::uint8_t>(5000, 7);
  disk.existing["Nord.gif.pdb"] = {5, 5};
  // The older image is three bytes long, so the size check at the end can tell it from the new
  // one.
  disk.committed["Nord.gif.pdb"] = {1, 2, 3};
  // The fault is tied to the image's folder. The sync follows the rename, so the new image has
  // already replaced the older one when it strikes.
  disk.faults.push_back({.call = Call::SyncDirectory, .path = disk::DirectoryOf("Nord.gif.pdb")});
  CTolvaneDesktopDlg dlg(host_, &disk);
  ASSERT_TRUE(dlg.InitConversionDialog());
  host_.box_text = "Nord.gif";
  dlg.OnConfirm();

  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].kind, MessageKind::Error);
  EXPECT_EQ(host_.messages[0].text,
            "L'image «\u00A0Nord.gif.pdb\u00A0» est en place, mais son dossier, "
            "«\u00A0/fake\u00A0», n'a pas pu être enregistré sur le disque (" +
                std::make_error_code(std::errc::io_error).message() +
                ")\u00A0: après une coupure de courant, elle pourrait manquer.");
  EXPECT_EQ(host_.exit_status, -1);
  EXPECT_FALSE(host_.end_result);
  // 80 bytes, then 16 for each of the two blocks that 5000 bytes fill (4096 + 904), then the bytes
  // themselves: 5112 in all.
  EXPECT_EQ(disk.committed.at("Nord.gif.pdb").size(), 80u + 2 * 16 + 5000) << "the new image";
}

// A path given from outside (the command line, a drop) whose file is out of reach on the real
// disk: the reason told is the one that keeps the file from being read, never one about the image.
struct ReachCase {
  const char* name;
  std::string given;  // from outside, then OK
  // May throw fs::filesystem_error, for instance where symbolic links cannot be created; the test
  // then skips the case instead of failing it.
  std::function<void(const fs::path& maps)> set_up;
  std::string text;
  bool unprivileged = false;  // as an ordinary user, so that permissions hold even for root
};

void PrintTo(const ReachCase& reach, std::ostream* out) {
  *out << reach.name;
}

// Another user's folder: root's own, of mode 0700, entered as nobody; one's own of mode 0 when
// not root.
void MakeFolderNoOneElseMayEnter(const fs::path& folder) {
  fs::create_directory(folder);
  // The file goes in before the permissions change, because a folder of mode 0 shuts out its owner
  // too.
  WriteBytes(folder / "Nord.gif", 100);
#ifndef _WIN32
  fs::permissions(folder, geteuid() == 0 ? fs::perms::owner_all : fs::perms::none);
#endif
}

// The two loops differ in where the link stands. With "boucle" pointing to itself the folder part
// of the path cannot be resolved, so the text names the folder. With "Ouest.gif" pointing to
// itself the folder is reachable and the text speaks of the file's own path. The last case hands
// over a folder as if it were a file: its parent can be entered, and the refusal comes from what
// the path leads to.
const ReachCase kReachCases[] = {
    {"FolderThatMayNotBeEntered", "{cartes}/priv/Nord.gif",
     [](const fs::path& maps) { MakeFolderNoOneElseMayEnter(maps / "priv"); },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: vous n'avez pas le droit d'ouvrir "
     "son dossier, «\u00A0{cartes}{/}priv\u00A0».",
     true},
    {"LinkLoopForItsFolder", "{cartes}/boucle/Nord.gif",
     [](const fs::path& maps) { fs::create_symlink("boucle", maps / "boucle"); },
     "Impossible de transformer «\u00A0Nord.gif\u00A0»\u00A0: le chemin de son dossier, "
     "«\u00A0{cartes}{/}boucle\u00A0», passe par des liens symboliques qui tournent en boucle."},
    {"LinkLoopAtThePath", "{cartes}/Ouest.gif",
     [](const fs::path& maps) { fs::create_symlink("Ouest.gif", maps / "Ouest.gif"); },
     "Impossible de transformer «\u00A0Ouest.gif\u00A0»\u00A0: son chemin passe par des liens "
     "symboliques qui tournent en boucle."},
    {"Folder", "{cartes}/tuiles",
     [](const fs::path& maps) { fs::create_directory(maps / "tuiles"); },
     "Impossible de transformer «\u00A0tuiles\u00A0»\u00A0: c'est un dossier, pas un fichier."},
};

class ConversionDialogReachTest : public ConversionDialogTest,
                                  public testing::WithParamInterface<ReachCase> {};

TEST_P(ConversionDialogReachTest, BlamesWhatKeepsTheFileOutOfReach) {
  const ReachCase& reach = GetParam();
  try {
    reach.set_up(maps_);
  } catch (const fs::filesystem_error& error) {
    GTEST_SKIP() << "this system cannot set the case up: " << error.what();
  }
  const std::set<std::string> start_before = FileNamesIn(start_);
  CTolvaneDesktopDlg dlg(host_);
  ASSERT_TRUE(dlg.InitConversionDialog());
  {
#ifdef _WIN32
    if (reach.unprivileged) {
      GTEST_SKIP() << "no other user to be here";
    }
#else
    // Only the effective user changes, and back: the test's own files stay root's to remove.
    const bool drop = reach.unprivileged && geteuid() == 0;
    if (drop && ::seteuid(65534) != 0) {
      GTEST_SKIP() << "cannot act as nobody here";
    }
#endif
    // Both handlers run as the other user: the first tries to move to the file's folder, the
    // second tries to pack and must say what stood in the way. The checks wait until the first
    // user is back, because they read the test's own folders.
    dlg.OnOutsidePath(Expand(reach.given));
    dlg.OnConfirm();
#ifndef _WIN32
    if (drop) {
      // Going back works because seteuid called by root leaves the real and saved user ids at 0.
      // If it failed, the test would have to stop here: the rest, TearDown included, would run as
      // the wrong user.
      ASSERT_EQ(::seteuid(0), 0);
    }
#endif
  }
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].kind, MessageKind::Error);
  EXPECT_EQ(host_.messages[0].text, ExpandText(reach.text));
  EXPECT_EQ(host_.exit_status, -1);
  // Where the folder could not be entered, the working directory is still start_, so an image
  // written in spite of the failure would show up in this listing.
  EXPECT_EQ(FileNamesIn(start_), start_before);
  std::error_code ignored;
  // For an ordinary user the folder has mode 0, and remove_all could not look inside to empty it.
  // In the other cases there is no such folder and the error is dropped.
  fs::permissions(maps_ / "priv", fs::perms::owner_all, ignored);  // for TearDown
}

INSTANTIATE_TEST_SUITE_P(Reach, ConversionDialogReachTest, testing::ValuesIn(kReachCases),
                         [](const testing::TestParamInfo<ReachCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// An image by hand: its first 32 bytes, the Name field, are all that the folder's reading uses.
void WriteImageNamed(const fs::path& path, const std::string& name_field) {
  // Padding with zeros up to 80 bytes ends a name that is shorter than its field. The longest name
  // used here has 31 bytes, which leaves the last of the 32 as a zero.
  std::string bytes = name_field;
  bytes.resize(80, '\0');
  std::ofstream(path, std::ios::binary) << bytes;
}

struct ClashCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> in_folder;  // file, Name field
  std::string chosen;                                          // in {cartes}
  // Empty means that no message at all may appear, not just none about a clash.
  std::optional<std::string> text;                             // the information, if any
};

void PrintTo(const ClashCase& clash, std::ostream* out) {
  *out << clash.name;
}

// The 31st byte of "bretagne_nord_finistere_tuile_002.gif" is the first 0 of "002", so tiles 001
// and 002 are cut to the same name. In the second case "Nord.gi" is one letter short, d.txt is not
// an image, and Nord.gif.pdb is the file being replaced. That leaves A.PDB and b.pdb: the
// extension counts in capitals too, and the two are listed by name although b.pdb was created
// first.
const ClashCase kClashCases[] = {
    {"TilesWithTheSameFirst31Bytes",
     {{"bretagne_nord_finistere_tuile_001.gif.pdb", "bretagne_nord_finistere_tuile_0"}},
     "bretagne_nord_finistere_tuile_002.gif",
     "L'image «\u00A0bretagne_nord_finistere_tuile_002.gif.pdb\u00A0» est écrite, mais son nom sur "
     "l'ordinateur de poche, «\u00A0bretagne_nord_finistere_tuile_0\u00A0», est aussi celui de "
     "«\u00A0bretagne_nord_finistere_tuile_001.gif.pdb\u00A0», déjà dans ce dossier. L'ordinateur "
     "de poche "
     "ne garde qu'une base par nom\u00A0: en les installant, l'une remplacera l'autre."},
    // Only other images count: not the one it replaces, not other files, not other names.
    {"SeveralImagesInOrderOfTheirNames",
     {{"b.pdb", "Nord.gif"},
      {"A.PDB", "Nord.gif"},
      {"Nord.gif.pdb", "Nord.gif"},
      {"c.pdb", "Nord.gi"},
      {"d.txt", "Nord.gif"}},
     "Nord.gif",
     "L'image «\u00A0Nord.gif.pdb\u00A0» est écrite, mais son nom sur l'ordinateur de poche, "
     "«\u00A0Nord.gif\u00A0», "
     "est aussi celui de «\u00A0A.PDB\u00A0» et «\u00A0b.pdb\u00A0», déjà dans ce dossier. "
     "L'ordinateur de poche ne "
     "garde qu'une base par nom\u00A0: en les installant, l'une remplacera l'autre."},
    {"ItsOwnOlderImageIsNoClash", {{"Nord.gif.pdb", "Nord.gif"}}, "Nord.gif", std::nullopt},
};

class ConversionDialogClashTest : public ConversionDialogTest,
                                  public testing::WithParamInterface<ClashCase> {};

TEST_P(ConversionDialogClashTest, SaysWhichImagesTheNewOneWillReplaceOnTheHandheld) {
  const ClashCase& clash = GetParam();
  for (const auto& [file, name_field] : clash.in_folder) {
    WriteImageNamed(maps_ / file, name_field);
  }
  WriteBytes(maps_ / clash.chosen, 3000);
  CTolvaneDesktopDlg dlg(host_);
  ASSERT_TRUE(dlg.InitConversionDialog());
  // Browsing moves the working directory to maps_, so the new image is written among the prepared
  // ones, which is the folder searched for clashes.
  host_.chosen_file = maps_ / clash.chosen;
  dlg.OnBrowse();
  dlg.OnConfirm();

  EXPECT_EQ(host_.end_result, DialogResult::Ok) << "the image is written all the same";
  EXPECT_FALSE(host_.exit_status);
  // The name expected inside the image is cut at 31 bytes; "Nord.gif" has 8 and stays whole.
  ExpectImageOf(maps_ / (clash.chosen + ".pdb"), clash.chosen.substr(0, 31),
                ReadAll(maps_ / clash.chosen));
  if (clash.text) {
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].kind, MessageKind::Information);
    EXPECT_EQ(host_.messages[0].text, *clash.text);
  } else {
    EXPECT_TRUE(host_.messages.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Clashes, ConversionDialogClashTest, testing::ValuesIn(kClashCases),
                         [](const testing::TestParamInfo<ClashCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// What tolvane pack warns of, the dialog says after packing too: a handheld name that lost
// characters, and an image wrapped in an image.
struct NoticeCase {
  const char* name;
  std::string chosen;        // in {cartes}
  bool image_first = false;  // {cartes}/chosen is made a valid image first, of Nord.gif
  std::string text;
};

void PrintTo(const NoticeCase& notice, std::ostream* out) {
  *out << notice.name;
}

// The first name has 14 characters before ".gif": eleven letters, two underscores of its own and
// the map. The twelve without a Windows-1252 byte each become one '_', which with the two real
// ones makes the 14 underscores expected. The count goes by characters, not by bytes: in UTF-8 the
// same part takes 11 * 2 + 4 + 2 = 28. In the second case the chosen file is the image of
// Nord.gif, so packing it adds a second ".pdb".
const NoticeCase kNoticeCases[] = {
    // Карта_Москва_🗺: eleven letters and a map with no Windows-1252 form, two '_' of
    // its
    // own.
    {"CharactersTheHandheldCannotShow",
     "\u041A\u0430\u0440\u0442\u0430_\u041C\u043E\u0441\u043A\u0432\u0430_\U0001F5FA.gif", false,
     "L'image «\u00A0\u041A\u0430\u0440\u0442\u0430_\u041C\u043E\u0441\u043A\u0432\u0430_"
     "\U0001F5FA.gif.pdb\u00A0» est écrite, mais l'ordinateur de poche ne sait pas afficher tous "
     "les caractères de son nom\u00A0: il la montrera sous le nom "
     "«\u00A0______________.gif\u00A0», "
     "où «\u00A0_\u00A0» tient la place de chacun d'eux."},
    {"AnImageAlready", "Nord.gif.pdb", true,
     "L'image «\u00A0Nord.gif.pdb.pdb\u00A0» est écrite, mais «\u00A0Nord.gif.pdb\u00A0» était "
     "déjà une image pour l'ordinateur de poche\u00A0: la nouvelle enveloppe une image dans une "
     "autre, que l'application de l'ordinateur de poche ne lira pas. C'est «\u00A0Nord.gif.pdb"
     "\u00A0» qu'il faut installer."},
};

class ConversionDialogNoticeTest : public ConversionDialogTest,
                                   public testing::WithParamInterface<NoticeCase> {};

TEST_P(ConversionDialogNoticeTest, SaysWhatTheCommandLineWarnsOfAfterPacking) {
  const NoticeCase& notice = GetParam();
#ifdef _WIN32
  if (!notice.image_first) {
    GTEST_SKIP() << "names are UTF-8 only in the programs, whose manifests say so";
  }
#endif
  const fs::path chosen = maps_ / notice.chosen;
  // The packer makes the file to be chosen, so it is an image in every respect. The output
  // directory has to be given because the working directory is still start_, and a failure here
  // stops the test before the dialog is involved.
  if (notice.image_first) {
    pack::PackOptions options;
    options.output_directory = maps_.string();
    ASSERT_EQ(pack::PackFile((maps_ / "Nord.gif").string(), options).result,
              pack::PackResult::Packed);
  } else {
    WriteBytes(chosen, 3000);
  }
  CTolvaneDesktopDlg dlg(host_);
  ASSERT_TRUE(dlg.InitConversionDialog());
  host_.chosen_file = chosen;
  dlg.OnBrowse();
  dlg.OnConfirm();

  EXPECT_EQ(host_.end_result, DialogResult::Ok) << "the image is written all the same";
  EXPECT_FALSE(host_.exit_status);
  // The suffix is added to the whole name, so choosing Nord.gif.pdb must leave a file called
  // Nord.gif.pdb.pdb.
  EXPECT_TRUE(fs::exists(chosen.string() + ".pdb"));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].kind, MessageKind::Information);
  EXPECT_EQ(host_.messages[0].text, notice.text);
}

INSTANTIATE_TEST_SUITE_P(Notices, ConversionDialogNoticeTest, testing::ValuesIn(kNoticeCases),
                         [](const testing::TestParamInfo<NoticeCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Every French text of ours keeps its guillemets and its colons on the line of their words.
TEST(DialogMessages, FrenchTextsUseNoBreakSpacesInsideGuillemetsAndBeforePunctuation) {
  // Setting the result is enough to obtain a text. The paths and names used below contain no
  // space, so a pattern found in the loop comes from the wording and not from a name.
  pack::PackOutcome outcome;
  outcome.result = pack::PackResult::SourceNotOpened;
  PackFailure failure;
  failure.source_path = "Nord.gif";
  failure.outcome = outcome;
  const std::string texts[] = {
      PackFailureText(failure),
      FolderOutOfReachText("/c/Nord.gif", "/c"),
      HandheldNameClashText("a.pdb", "a", {"b.pdb", "c.pdb"}),
      HandheldNameReplacedText("a.pdb", "_"),
      ImageOfAnImageText("a.pdb.pdb", "a.pdb"),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // These patterns hold an ordinary space where the texts must have U+00A0; a match is a place
    // where a line could break between the mark and its word.
    for (const char* plain : {"« ", " »", " :", " ;", " !", " ?"}) {
      EXPECT_EQ(text.find(plain), std::string::npos) << "'" << plain << "'";
    }
  }
}

TEST(DialogMessages, ShowNamesAsValidUtf8WithoutControlCharacters) {
  // 0xE9 announces a three-byte character, but the '.' after it cannot continue one, so that
  // single byte is replaced and the text goes on. C2 85 is valid and decodes to U+0085, a control
  // character, so its two bytes become one replacement mark.
  const std::pair<std::string, std::string> names[] = {
      {"Łódź_карта.gif", "Łódź_карта.gif"},
      {"carte\xE9.gif", "carte\uFFFD.gif"},          // a byte of no UTF-8 character
      {"nord\nsud.gif", "nord\uFFFDsud.gif"},        // C0
      {"nord\xC2\x85sud.gif", "nord\uFFFDsud.gif"},  // C1, as UTF-8
      {"\x7F", "\uFFFD"},
  };
  for (const auto& [name, shown] : names) {
    EXPECT_EQ(ShownName(name), shown) << name;
  }
  // The Name field is Windows-1252: its bytes are shown as the characters they stand for.
  EXPECT_EQ(
      HandheldNameClashText("a.pdb", "\xE9t\xE9 \x80", {"b.pdb", "c.pdb", "d.pdb"}),
      "L'image «\u00A0a.pdb\u00A0» est écrite, mais son nom sur l'ordinateur de poche, «\u00A0été "
      "€\u00A0», est "
      "aussi celui de «\u00A0b.pdb\u00A0», «\u00A0c.pdb\u00A0» et «\u00A0d.pdb\u00A0», déjà dans "
      "ce dossier. L'ordinateur "
      "de poche ne garde qu'une base par nom\u00A0: en les installant, l'une remplacera l'autre.");
}

TEST_F(ConversionDialogTest, BrowseAsksForTheMapAndCalibrationChooser) {
  CTolvaneDesktopDlg dlg(host_);
  // A cancelled chooser is enough here: the fake records the request before it looks at the
  // answer, and the working directory stays where it is.
  host_.chosen_file.reset();
  dlg.OnBrowse();
  ASSERT_TRUE(host_.chooser_request);
  EXPECT_EQ(host_.chooser_request->default_extension, "gif");
  EXPECT_EQ(host_.chooser_request->filter,
            "Image de carte (*.gif)|*.gif|Fichier d'etalonnage (*.inf)|*.inf||");
  EXPECT_EQ(host_.chooser_request->flags, 0x2004u);  // no read-only box; ask before a new name
}

// The counter must stay 0 through start-up and a cancelled chooser, reach 1 with a chosen file and
// 2 with an outside path, and remain 2 when an empty outside path is refused.
TEST_F(ConversionDialogTest, TakenPathsShowTheirEndAndFocusOk) {
  CTolvaneDesktopDlg dlg(host_);
  ASSERT_TRUE(dlg.InitConversionDialog());
  EXPECT_EQ(host_.path_end_shows, 0) << "start-up leaves the focus to the platform";
  host_.chosen_file.reset();
  dlg.OnBrowse();
  EXPECT_EQ(host_.path_end_shows, 0) << "a cancelled chooser leaves the focus where it was";
  host_.chosen_file = maps_ / "Nord.gif";
  dlg.OnBrowse();
  EXPECT_EQ(host_.path_end_shows, 1);
  dlg.OnOutsidePath((maps_ / "Sud.inf").string());
  EXPECT_EQ(host_.path_end_shows, 2);
  EXPECT_EQ(host_.box_text, (maps_ / "Sud.inf").string()) << "shown before the focus moves";
  dlg.OnOutsidePath("");
  EXPECT_EQ(host_.path_end_shows, 2);
  EXPECT_FALSE(host_.end_result) << "nothing is packed until OK";
  EXPECT_FALSE(host_.exit_status);
}

// A path is taken from a lone argument that is not an option, or from the single argument after
// "--", which lets a name starting with a dash through. Help and version count only when they
// stand alone. Unknown options, empty paths and extra arguments are not reported as errors; they
// open the dialog without a path.
TEST(StartArguments, OnePathOpensTheDialogWithItAnythingElseWithAnEmptyBox) {
  using Kind = StartRequest::Kind;
  struct Case {
    std::vector<std::string> arguments;
    Kind kind;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {{}, Kind::Dialog, std::nullopt},
      {{"/cartes/Nord.gif"}, Kind::Dialog, "/cartes/Nord.gif"},
      {{"Nord.gif"}, Kind::Dialog, "Nord.gif"},
      {{"--", "-carte.gif"}, Kind::Dialog, "-carte.gif"},
      {{"--help"}, Kind::Help, std::nullopt},
      {{"--version"}, Kind::Version, std::nullopt},
      {{"-h"}, Kind::Help, std::nullopt},
      {{"-V"}, Kind::Version, std::nullopt},
      // Any other use: the dialog, as without arguments.
      {{"Nord.gif", "Sud.inf"}, Kind::Dialog, std::nullopt},
      {{"--help", "Nord.gif"}, Kind::Dialog, std::nullopt},
      {{"--verbose"}, Kind::Dialog, std::nullopt},
      {{"-v"}, Kind::Dialog, std::nullopt},  // as for tolvane, -V and -v differ
      {{"-H"}, Kind::Dialog, std::nullopt},
      {{"-hV"}, Kind::Dialog, std::nullopt},
      {{"-V", "Nord.gif"}, Kind::Dialog, std::nullopt},
      {{"-"}, Kind::Dialog, std::nullopt},
      {{""}, Kind::Dialog, std::nullopt},
      {{"--"}, Kind::Dialog, std::nullopt},
      {{"--", ""}, Kind::Dialog, std::nullopt},
      {{"--", "a", "b"}, Kind::Dialog, std::nullopt},
  };
  for (const Case& c : cases) {
    // The brackets make empty arguments visible in a failure's trace: {"--", ""} is shown as [--]
    // [].
    std::string joined;
    for (const std::string& argument : c.arguments) {
      joined += "[" + argument + "] ";
    }
    SCOPED_TRACE(joined);
    const StartRequest request = ParseStartArguments(c.arguments);
    EXPECT_EQ(request.kind, c.kind);
    EXPECT_EQ(request.path, c.path);
  }
}

// A command belongs to About when clearing its low four bits gives 0x0010: 0x001F does, while
// 0x0020 and 0x000F give 0x0020 and 0. The higher bits must match as well, so 0x1010 goes to the
// default handler.
TEST(ConversionDialogSystemCommand, OnlyTheAboutGroupOpensTheAboutBox) {
  struct Case {
    unsigned command_id;
    bool opens_about;
  };
  const Case cases[] = {
      {0x0010, true},  {0x0011, true},  {0x001F, true},  // the system keeps the low four bits
      {0x0020, false}, {0x0000, false}, {0x000F, false}, {0xF060, false},  // SC_CLOSE
      {0xF010, false},                                                     // SC_MOVE
      {0x1010, false},  // high bits set: not the About group
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_id);
    FakeHost host;
    host.box_text = "/cartes/Nord.gif";
    CTolvaneDesktopDlg dlg(host);
    dlg.m_strFilePath = "/cartes/Nord.gif";
    // The two halves, 0x0042 and 0x0017, are different and not zero, so a parameter that was cut,
    // swapped or replaced by 0 on its way to the default handler would be noticed.
    constexpr std::intptr_t kParameter = 0x00420017;
    dlg.OnSystemCommand(c.command_id, kParameter);
    EXPECT_EQ(host.about_runs, c.opens_about ? 1 : 0);
    if (c.opens_about) {
      EXPECT_TRUE(host.default_commands.empty());
    } else {
      ASSERT_EQ(host.default_commands.size(), 1u);
      EXPECT_EQ(host.default_commands[0], std::pair(c.command_id, kParameter));
    }
    EXPECT_EQ(host.box_text, "/cartes/Nord.gif");
    EXPECT_EQ(dlg.m_strFilePath, "/cartes/Nord.gif");
    EXPECT_FALSE(host.end_result);
    EXPECT_FALSE(host.exit_status);
  }
}

TEST(ConversionDialogSystemCommand, AboutOpensAnyNumberOfTimesAndLeavesThePath) {
  FakeHost host;
  CTolvaneDesktopDlg dlg(host);
  host.box_text = "/cartes/Nord.gif";
  // Copies the box into m_strFilePath, so that the dialog already holds a path when the About box
  // is opened.
  dlg.UpdateData(true);
  for (int i = 0; i < 3; ++i) {
    dlg.OnSystemCommand(IDM_ABOUT_BOX, 0);
  }
  EXPECT_EQ(host.about_runs, 3);
  EXPECT_EQ(host.box_text, "/cartes/Nord.gif");
  EXPECT_EQ(dlg.m_strFilePath, "/cartes/Nord.gif");
}

// The entry needs both a system menu and a text that is not empty. Without either the menu must
// stay empty, with no separator left on its own, while the icons and the first exchange of the box
// still take place.
TEST(ConversionDialogInit, AddsTheAboutEntryOnlyWhenItsTextLoads) {
  using Entry = FakeHost::MenuEntry;
  struct Case {
    const char* name;
    bool has_system_menu;
    std::string about_text;
    std::vector<Entry> menu_after;
  };
  const std::vector<Case> cases = {
      {"text loads",
       true,
       kAboutMenuText,
       {{true, 0, ""}, {false, 0x0010, "&A propos de TolvaneDesktop..."}}},
      {"text empty", true, "", {}},
      {"no system menu", false, kAboutMenuText, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.has_system_menu = c.has_system_menu;
    host.about_menu_string = c.about_text;
    // Gives the first exchange something to overwrite; with a box already empty the last check
    // would prove nothing.
    host.box_text = "left over";
    CTolvaneDesktopDlg dlg(host);
    EXPECT_TRUE(dlg.InitConversionDialog());  // the platform then focuses OK
    EXPECT_EQ(host.system_menu, c.menu_after);
    EXPECT_TRUE(host.icons_set);
    EXPECT_EQ(host.box_text, "") << "the first exchange shows the empty path";
  }
}

// Each origin is (client - icon + 1) / 2 in whole numbers. The added 1 leaves an even margin
// alone, (36 - 32 + 1) / 2 = 2, and rounds an odd one up. With a client one pixel smaller than the
// icon it cancels out: (31 - 32 + 1) / 2 = 0.
TEST(CentredIconOrigin, RoundsHalfPixelsUp) {
  struct Case {
    int client_width, client_height, icon_width, icon_height, x, y;
  };
  const Case cases[] = {
      {36, 36, 32, 32, 2, 2},  // even margins
      {37, 38, 32, 32, 3, 3},  // (37 - 32 + 1) / 2 = 3, (38 - 32 + 1) / 2 = 3
      {32, 32, 32, 32, 0, 0},
      {20, 31, 32, 32, -5, 0},  // icon larger than the client: (-12 + 1) / 2 truncates to -5
  };
  for (const Case& c : cases) {
    const IconOrigin origin =
        CentredIconOrigin(c.client_width, c.client_height, c.icon_width, c.icon_height);
    EXPECT_EQ(origin.x, c.x) << c.client_width;
    EXPECT_EQ(origin.y, c.y) << c.client_height;
  }
}

}  // namespace

}  // namespace tolvane::app
