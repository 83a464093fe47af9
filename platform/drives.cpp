/*
 * Keeps one table of 26 optional host directories and answers drive questions from it.
 * LoadDriveTable empties the table, then feeds the file's text and the environment's text through
 * the same parser, AddDriveEntries, which checks each directory before storing it. The lookups all
 * go through DriveLetterOf and DriveRoot, so a path is split the same way whether it is being
 * mapped or checked. They read whatever the last load left, so loading comes first; before it
 * every drive counts as unmapped.
 */
#include "platform/drives.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/dosfile.h"
#include "platform/exitcodes.h"
#include "platform/wholefile.h"

namespace dos {
namespace {

// Slot 0 is A and slot 25 is Z; an empty slot means the drive is not mapped. A stored string is
// never empty, which MapDrive relies on.
std::array<std::optional<std::string>, 26> g_drives;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The argument must pass IsLetter first, or the result falls outside the table. Both 'c' and 'C'
// give 2.
int Index(char letter) { return AsciiUpper(letter) - 'A'; }

// Carriage returns count as blanks, so lines ending in CR LF parse like those ending in LF alone.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

void ClearDriveTable() {
  for (auto& d : g_drives) d.reset();
}

namespace {

// The entry without its comment: a line of its own that starts with '#', or
// a '#' after a blank at the end of an entry. A '#' inside a word is part of
// the path, as a directory may be named "c#1".
std::string_view WithoutComment(std::string_view entry) {
  if (!entry.empty() && entry.front() == '#') return {};
  // The search starts at 1 because the test looks at the byte before the '#'. "C=/a # old" gives
  // "C=/a ", and the caller trims the blank left over.
  for (size_t i = 1; i < entry.size(); ++i)
    if (entry[i] == '#' && (entry[i - 1] == ' ' || entry[i - 1] == '\t')) return entry.substr(0, i);
  return entry;
}

// Why a drive's directory cannot be used, or "" when it is an existing
// directory.
std::string RootProblem(const std::string& root) {
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) {
    std::string why = root + ", which cannot be used (" + std::strerror(errno) + ")";
    // In "C=/dos#old" the '#' stays in the path, so a failed lookup may really be a comment
    // written without its blank.
    if (root.find('#') != std::string::npos) why += "; a comment needs a blank before its #";
    return why;
  }
  if (!S_ISDIR(st.st_mode)) return root + ", which is not a directory";
  return {};
}

}  // namespace

Result<void> AddDriveEntries(std::string_view text, char separator, std::string_view origin) {
  // DRIVES.CFG is read by lines, QVN_DRIVES by entries between ';'.
  const std::string unit = separator == '\n' ? " line " : " entry ";
  // Where each drive was first named in this text; 0 means not yet, as numbering starts at 1. It
  // is local to the call, so a drive named in both sources is no duplicate.
  std::array<int, 26> named_at{};
  int number = 0;
  auto fail = [&](const std::string& what) {
    return Error::Stop(dos::kExitMissingFile,
                       std::string(origin) + unit + std::to_string(number) + ": " + what,
                       kPathNotFound);
  };
  // The second condition lets an empty text through for one pass, which finds nothing to store and
  // leaves by the break.
  while (!text.empty() || number == 0) {
    ++number;
    size_t end = text.find(separator);
    // Trimming before the comment is cut lets an indented '#' still count as the start of the
    // line.
    std::string_view raw = Trim(text.substr(0, end));
    std::string_view entry = Trim(WithoutComment(raw));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!entry.empty()) {
      size_t eq = entry.find('=');
      std::string_view letter = eq == std::string_view::npos ? entry : Trim(entry.substr(0, eq));
      // The drive may be written with its colon: "c:=/srv" and "C=/srv" both name drive C.
      if (letter.size() == 2 && letter[1] == ':') letter.remove_suffix(1);
      std::string_view root =
          eq == std::string_view::npos ? std::string_view() : Trim(entry.substr(eq + 1));
      if (eq == std::string_view::npos || letter.size() != 1 || !IsLetter(letter[0]) ||
          root.empty()) {
        return fail("\"" + std::string(entry) +
                    "\" is not of the form C=/host/directory (a comment is a line that starts "
                    "with #, or # after a blank at the end of a line)");
      }
      const std::string drive = std::string(1, AsciiUpper(letter[0])) + ":";
      int& first = named_at[static_cast<size_t>(Index(letter[0]))];
      if (first != 0) {
        return fail("drive " + drive + " is named twice (first" + unit + std::to_string(first) +
                    ")");
      }
      // Blank and comment lines are counted too, so the number matches what an editor shows.
      first = number;
      std::string host(root);
      if (std::string why = RootProblem(host); !why.empty())
        return fail("drive " + drive + " maps to " + why);
      // Entries before a failing one are already stored when the error returns; LoadDriveTable
      // clears the table for that reason.
      g_drives[Index(letter[0])] = host;
    }
    if (end == std::string_view::npos) break;
  }
  return {};
}

Result<void> LoadDriveTable() {
  ClearDriveTable();
  auto file = ReadWholeFile(kDriveTableName);
  if (file.ok()) {
    std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    auto added = AddDriveEntries(text, '\n', kDriveTableName);
    if (!added.ok()) {
      ClearDriveTable();
      return added;
    }
  } else if (file.error().code != kFileNotFound && file.error().code != kPathNotFound) {
    return Error::Stop(dos::kExitMissingFile, file.error().reason, file.error().code);
  }
  // Read after the file, so its entries overwrite the file's. An empty variable is treated like an
  // unset one.
  const char* env = std::getenv("QVN_DRIVES");
  if (env != nullptr && *env != '\0') {
    auto added = AddDriveEntries(env, ';', "QVN_DRIVES");
    if (!added.ok()) {
      ClearDriveTable();
      return added;
    }
  }
  return {};
}

std::optional<char> DriveLetterOf(std::string_view dos_path) {
  if (dos_path.size() >= 2 && IsLetter(dos_path[0]) && dos_path[1] == ':')
    return AsciiUpper(dos_path[0]);
  return std::nullopt;
}

std::optional<std::string> DriveRoot(char letter) {
  if (!IsLetter(letter)) return std::nullopt;
  return g_drives[Index(letter)];
}

std::string MapDrive(std::string_view dos_path) {
  auto letter = DriveLetterOf(dos_path);
  if (!letter) return std::string(dos_path);
  auto root = DriveRoot(*letter);
  if (!root) return std::string(dos_path);
  // All leading separators go, so "C:\QVN", "C:/QVN" and "C:QVN" under /srv/dos/c each give
  // "/srv/dos/c/QVN". Later backslashes are left as they are.
  std::string_view rest = dos_path.substr(2);
  while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
  std::string mapped = *root;
  if (!rest.empty()) {
    if (mapped.back() != '/') mapped += '/';
    mapped += rest;
  } else if (mapped.back() != '/') {
    // A bare drive gets a closing slash: "C:" becomes "/srv/dos/c/", while a root of "/" stays
    // "/".
    mapped += '/';
  }
  return mapped;
}

Result<void> CheckDrive(std::string_view dos_path) {
  auto letter = DriveLetterOf(dos_path);
  if (!letter || DriveRoot(*letter)) return {};
  std::string drive(1, *letter);
  return Error::Stop(dos::kExitMissingFile,
                     std::string(dos_path) + ": drive " + drive +
                         ": is not mapped to a directory here; map it with a line \"" + drive +
                         "=/host/directory\" in " + std::string(kDriveTableName) +
                         " in the board's home, or with QVN_DRIVES=\"" + drive +
                         "=/host/directory\"",
                     kPathNotFound);
}

}  // namespace dos
