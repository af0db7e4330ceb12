/*
 * Opens an image through the disk layer and hands it to the reader as an ImageSource whose calls
 * go straight on to the disk's file. Only a regular file gets that far; the suffix test works on
 * the name alone and opens nothing.
 */
#include "read/image_file.h"

#include "disk/disk_error.h"
#include "disk/letter_case.h"

namespace tolvane::read {
namespace {

// Read at any offset: the reader's own window does the buffering.
class DiskImage final : public ImageSource {
 public:
  explicit DiskImage(std::unique_ptr<disk::SourceFile> file) : file_(std::move(file)) {}
  std::uint64_t Size() const override { return file_->Size(); }
  std::uint32_t Permissions() const override { return file_->Permissions(); }
  std::error_code ChangeSinceOpened() const override { return file_->ChangeSinceOpened(); }
  std::size_t Read(std::uint64_t offset, std::span<std::byte> out,
                   std::error_code& error) override {
    return file_->ReadAt(offset, out, error);
  }

 private:
  std::unique_ptr<disk::SourceFile> file_;
};

}  // namespace

bool HasImageSuffix(std::string_view file_name) {
  // The length is compared first, since the subtraction would wrap round for a name such as "a".
  return file_name.size() >= kImageSuffix.size() &&
         disk::FoldLetterCase(file_name.substr(file_name.size() - kImageSuffix.size())) ==
             kImageSuffix;
}

std::unique_ptr<ImageSource> OpenImage(disk::FileSystem& disk, const std::string& path,
                                       std::error_code& error) {
  auto file = disk.OpenSource(path, error);
  if (!file) {
    // Put into the wording shared by the platforms before the caller sees it.
    error = ImageOpenError(error);
    return nullptr;
  }
  if (!file->IsRegularFile()) {
    error = make_error_code(file->IsFolder() ? disk::DiskError::SourceIsFolder
                                             : disk::DiskError::NotRegularFile);
    return nullptr;
  }
  // The caller may pass in an error left from before; success must not leave it set.
  error.clear();
  return std::make_unique<DiskImage>(std::move(file));
}

}  // namespace tolvane::read
