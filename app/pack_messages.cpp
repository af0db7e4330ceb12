/*
 * Builds the French sentences the dialog shows after a pack, from the packer's outcome and what
 * the dialog itself found out. For a failure, PackFailureText has Reason choose by PackResult:
 * trouble with the source goes to SourceReason, trouble with the image to ImageReason. Both look
 * for precise cases first, then sort the system's code with ClassifySystemError, and fall back on
 * the system's own words through WithReason. Each reason brings its own full stop, since Failed
 * only puts the opening in front. Names from outside pass through ShownName on their way into a
 * text, and no state is kept between calls.
 */
#include "app/pack_messages.h"

#include <cerrno>

#include "disk/disk_error.h"
#include "disk/path.h"
#include "format/stream_db_format.h"
#include "format/text_encoding.h"
#include "pack/pack_error.h"

namespace tolvane::app {

namespace {

using pack::PackResult;

// French typography: no-break spaces inside the guillemets and before a colon, so that a line
// never starts with » or :. U+00A0 is in Windows-1252 too, unlike the narrow U+202F.
std::string Quoted(std::string_view text) {
  // Nothing is cleaned here: the text must already have been through ShownName, or come from
  // QuotedName, which sees to it.
  return "«\u00A0" + std::string(text) + "\u00A0»";
}

std::string QuotedName(std::string_view name) {
  return Quoted(ShownName(name));
}

// A Name field (Windows-1252) as UTF-8.
std::string Utf8NameField(std::string_view name_field) {
  // The cast matters where char is signed: the byte 0xE9 (é) would otherwise arrive as a negative
  // number instead of 233. It becomes U+00E9, two bytes in UTF-8, so the result can be longer than
  // the field.
  std::string utf8;
  for (const char byte : name_field) {
    format::AppendUtf8(utf8, format::Windows1252CodePoint(static_cast<unsigned char>(byte)));
  }
  return utf8;
}

// A path's last component, or the whole path when it ends in a separator.
std::string FileNameOf(const std::string& path) {
  const std::string_view name = disk::LastPathComponent(path);
  // Without the fallback, a path such as "/tmp/" would be shown as an empty pair of guillemets.
  return ShownName(name.empty() ? std::string_view(path) : name);
}

// "268 431 359", with no-break spaces between the groups of three digits.
std::string GroupedDigits(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // digits.size() - i is the number of digits still to come, so a space goes in wherever a
    // multiple of three remains: "1234" gets one at i = 1, with three left. With nine digits the
    // test also holds at i = 0, hence the check against a leading space.
    if (i != 0 && (digits.size() - i) % 3 == 0) {
      grouped += "\u00A0";
    }
    grouped += digits[i];
  }
  return grouped;
}

// The system's words, in brackets, where the dialog has none of its own.
std::string WithReason(const std::string& text, const std::error_code& error) {
  // An unset error adds nothing, so no brackets with a success message appear. The callers add the
  // closing punctuation themselves, because it has to follow the bracket.
  const std::string reason = error ? SystemReasonText(error) : std::string();
  return reason.empty() ? text : text + " (" + ShownName(reason) + ")";
}

std::string SourceReason(const PackFailure& failure) {
  const pack::PackOutcome& outcome = failure.outcome;
  // A folder that cannot even be opened is still a folder: that is what to tell.
  if (failure.source_is_folder || outcome.error == disk::DiskError::SourceIsFolder) {
    return "c'est un dossier, pas un fichier.";
  }
  // The error still comes from opening the source, but here it is told of the folder. This has to
  // stay ahead of the general switch below, which would say that the file is missing when its
  // whole folder is.
  if (!failure.unreachable_folder.empty()) {
    const std::string folder = QuotedName(failure.unreachable_folder);
    switch (ClassifySystemError(outcome.error)) {
      case SystemReason::NotFound:
        return "son dossier, " + folder + ", n'existe pas.";
      case SystemReason::AccessDenied:
        return "vous n'avez pas le droit d'ouvrir son dossier, " + folder + ".";
      case SystemReason::LinkLoop:
        return "le chemin de son dossier, " + folder +
               ", passe par des liens symboliques qui tournent en boucle.";
      default:
        return WithReason("son dossier, " + folder + ", ne peut pas être ouvert", outcome.error) +
               ".";
    }
  }
  // Asked before the switch because SystemReason has no kind for it; there it could only get a
  // vaguer sentence.
  if (outcome.error == disk::DiskError::NotRegularFile) {
    return "ce n'est pas un fichier ordinaire.";
  }
  switch (ClassifySystemError(outcome.error)) {
    case SystemReason::NotFound:
      return "le fichier n'existe pas.";
    case SystemReason::AccessDenied:
      return "vous n'avez pas le droit de lire ce fichier.";
    case SystemReason::NameTooLong:
      return "son chemin est trop long pour ce système.";
    case SystemReason::NameRefused:
      return "ce système refuse ce nom de fichier.";
    case SystemReason::LinkLoop:
      return "son chemin passe par des liens symboliques qui tournent en boucle.";
    default:
      return WithReason("le fichier ne peut pas être ouvert", outcome.error) + ".";
  }
}

std::string ImageReason(const PackFailure& failure) {
  const pack::PackOutcome& outcome = failure.outcome;
  const std::string image = QuotedName(disk::LastPathComponent(outcome.output_path));
  const std::string folder = QuotedName(failure.image_folder);
  // Comes before the test on the result, so that a folder holding the name is never described as
  // an existing image.
  if (outcome.error == disk::DiskError::OutputIsFolder) {
    return "un dossier porte déjà le nom de l'image, " + image + ".";
  }
  if (outcome.result == PackResult::OutputExists ||
      outcome.result == PackResult::OutputWrittenThisRun) {
    return "l'image " + image + " existe déjà.";
  }
  // The disk says when it is the file at the name that refuses, not its folder.
  if (outcome.error == disk::DiskError::ReadOnlyFile) {
    return "l'image " + image + " existe déjà et elle est protégée en écriture.";
  }
  switch (ClassifySystemError(outcome.error)) {
    case SystemReason::NotFound:
      return "le dossier " + folder + " n'existe plus.";
    case SystemReason::AccessDenied:
      return "vous n'avez pas le droit d'écrire dans le dossier " + folder + ".";
    case SystemReason::ReadOnlyDisk:
      return "le dossier " + folder + " est sur un disque en lecture seule.";
    case SystemReason::DiskFull:
      return "le disque est plein.";
    case SystemReason::QuotaFull:
      return "votre quota d'espace disque est atteint.";
    case SystemReason::FileTooLarge:
      return "l'image dépasse la taille de fichier permise ici.";
    case SystemReason::NameRefused:
      return "ce système refuse le nom de l'image, " + image + ".";
    case SystemReason::NameTooLong:
      return "son nom est trop long pour qu'on y ajoute «\u00A0.pdb\u00A0».";
    // Listed rather than left to a default, so that a compiler can point out a SystemReason added
    // later and not handled here.
    case SystemReason::LinkLoop:
    case SystemReason::Other:
      break;
  }
  // The two "exists" results have returned above and Reason sends only four results here, so the
  // second branch means OutputWriteFailed: the image was begun but not completed.
  return outcome.result == PackResult::OutputNotCreated
             ? WithReason("l'image " + image + " ne peut pas être créée", outcome.error) + "."
             : WithReason("l'écriture de l'image " + image + " a échoué", outcome.error) + ".";
}

std::string Reason(const PackFailure& failure) {
  const pack::PackOutcome& outcome = failure.outcome;
  switch (outcome.result) {
    case PackResult::SourceNotOpened:
      return SourceReason(failure);
    case PackResult::SourcePathTooLong:
      return "son chemin est trop long pour ce système.";
    case PackResult::OutputNameTooLong:
      return "son nom est trop long pour qu'on y ajoute «\u00A0.pdb\u00A0».";
    case PackResult::SourceTooLarge:
      // The limit is taken from the format's constant, so the sentence follows if that changes.
      return "le fichier est trop gros pour une image, qui en contient au plus " +
             GroupedDigits(format::kMaxSourceSize) + " octets.";
    case PackResult::SourceReadFailed:
      return WithReason("la lecture du fichier a échoué", outcome.error) + ".";
    case PackResult::SourceChanged:
      return "le fichier a été modifié pendant sa lecture.";
    case PackResult::OutputNotCreated:
    case PackResult::OutputWriteFailed:
    case PackResult::OutputExists:
    case PackResult::OutputWrittenThisRun:
      return ImageReason(failure);
    case PackResult::Interrupted:  // the dialog never asks to stop; there for completeness
      return "l'opération a été interrompue.";
    case PackResult::HandheldNameRefused:  // the dialog chooses no name of its own
    case PackResult::Packed:
    case PackResult::PackedFolderNotSynced:  // no failure to pack: FolderNotSyncedText
      break;
  }
  return WithReason("erreur inconnue", outcome.error) + ".";
}

std::string Failed(const std::string& source_path, const std::string& reason) {
  // Quoted and not QuotedName, as FileNameOf has already applied ShownName.
  return "Impossible de transformer " + Quoted(FileNameOf(source_path)) + "\u00A0: " + reason;
}

}  // namespace

SystemReason ClassifyErrno(int value) {
  switch (value) {
    case ENOENT:
    // ENOTDIR means that a part of the path used as a folder is something else, as in
    // "a.gif/b.gif" where a.gif is a file; for the user, nothing is there either.
    case ENOTDIR:
      return SystemReason::NotFound;
    case EACCES:
    case EPERM:
      return SystemReason::AccessDenied;
    case EROFS:
      return SystemReason::ReadOnlyDisk;
    case ENOSPC:
      return SystemReason::DiskFull;
#ifdef EDQUOT
    case EDQUOT:
      return SystemReason::QuotaFull;
#endif
    case EFBIG:
      return SystemReason::FileTooLarge;
    case EINVAL:
    // Some file systems answer with one of these when a name holds characters or bytes they do not
    // take.
    case EILSEQ:
      return SystemReason::NameRefused;
    case ENAMETOOLONG:
      return SystemReason::NameTooLong;
    case ELOOP:
      return SystemReason::LinkLoop;
    default:
      return SystemReason::Other;
  }
}

std::string PackFailureText(const PackFailure& failure) {
  return Failed(failure.source_path, Reason(failure));
}

std::string FolderNotSyncedText(const PackFailure& failure) {
  const pack::PackOutcome& outcome = failure.outcome;
  // Does not go through Failed, whose opening would deny that the image was made. Only the outcome
  // and image_folder are read, so the caller must have filled in both.
  return WithReason("L'image " + QuotedName(disk::LastPathComponent(outcome.output_path)) +
                        " est en place, mais son dossier, " + QuotedName(failure.image_folder) +
                        ", n'a pas pu être enregistré sur le disque",
                    outcome.error) +
         "\u00A0: après une coupure de courant, elle pourrait manquer.";
}

std::string FolderOutOfReachText(const std::string& source_path, const std::string& folder) {
  // No system reason is given, as the caller passes no error: OutOfReachText uses this sentence
  // when the source itself could be opened.
  return Failed(source_path, "son dossier, " + QuotedName(folder) +
                                 ", ne peut pas être ouvert pour y écrire l'image.");
}

std::string HandheldNameClashText(const std::string& image_name, const std::string& name_field,
                                  const std::vector<std::string>& other_images) {
  // Two encodings meet here: the file names are UTF-8 already, the Name field is not and must be
  // converted before ShownName, which would turn its accented letters into U+FFFD.
  const std::string shown_field = Utf8NameField(name_field);
  // The list must not be empty, or the sentence would name no other image; Pack checks that before
  // calling.
  const std::string others = format::JoinedList(other_images, " et ", QuotedName);
  return "L'image " + QuotedName(image_name) + " est écrite, mais son nom sur l'ordinateur de " +
         "poche, " + Quoted(ShownName(shown_field)) + ", est aussi celui de " + others +
         ", déjà dans ce dossier. L'ordinateur de poche ne garde qu'une base par nom\u00A0: en "
         "les " +
         "installant, l'une remplacera l'autre.";
}

std::string HandheldNameReplacedText(const std::string& image_name, const std::string& name_field) {
  return "L'image " + QuotedName(image_name) +
         " est écrite, mais l'ordinateur de poche ne sait pas afficher tous les caractères de son "
         "nom\u00A0: il la montrera sous le nom " +
         Quoted(ShownName(Utf8NameField(name_field))) +
         ", où «\u00A0_\u00A0» tient la place de "
         "chacun d'eux.";
}

std::string ImageOfAnImageText(const std::string& image_name, const std::string& source_name) {
  return "L'image " + QuotedName(image_name) + " est écrite, mais " + QuotedName(source_name) +
         " était déjà une image pour l'ordinateur de poche\u00A0: la nouvelle enveloppe une image "
         "dans une autre, que l'application de l'ordinateur de poche ne lira pas. C'est " +
         QuotedName(source_name) + " qu'il faut installer.";
}

std::string ShownName(std::string_view name) {
  std::string shown;
  for (std::size_t i = 0; i < name.size();) {
    // On success DecodeUtf8 has to move i past the character, as nothing else here does. On
    // failure i moves by a single byte, so the loop always ends and decoding resumes at the next
    // byte: "a", 0xFF, "b" gives a, U+FFFD, b.
    const auto c = format::DecodeUtf8(name, i);
    if (!c) {
      ++i;
    }
    // !c comes first because an empty result must not be dereferenced. The ranges cover line
    // breaks and tabs, DEL and 0x80 to 0x9F, so a name cannot split a message over several lines;
    // 0xA0, the no-break space, is kept.
    const bool control = !c || *c < 0x20 || (*c >= 0x7F && *c < 0xA0);
    format::AppendUtf8(shown, control ? U'\uFFFD' : *c);
  }
  return shown;
}

}  // namespace tolvane::app
