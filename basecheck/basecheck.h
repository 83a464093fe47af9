// BaseCheck: checks a board's message base (the text store, every board's
// header file, the high-water marks of the echo-mail directories) and mends
// what can be mended without losing a message.
//
// The checker works on the files as loaded, in memory, and touches no disk:
// `CheckBase` is the one entry point, so the same code serves the program,
// its tests and a fuzz target. `LoadBase` reads the files once each, and
// `RepairBase` installs the mended files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace qvn::basecheck {

inline constexpr std::string_view kProgramName = "BaseCheck";
// The backup folder in the board's home; each repair makes one dated folder
// in it.
inline constexpr std::string_view kBackupFolder = "BASECHECK.BAK";
// In each backup folder, written after the files: its first line is
// kBackupListHeader followed by the board's home (the Linux path), then one
// line per file, its name in the folder (the name it has on the disk), a tab,
// the path the board configures for it ("MSGS\BlockMap"), a tab, and the
// size and FNV-1a hash of the bytes the run left in its place
// ("20002:0123456789abcdef").
inline constexpr std::string_view kBackupListName = "BACKUP.LST";
inline constexpr std::string_view kBackupListHeader = "BaseCheck backup of ";

// One board's header file, in board order.
struct HeaderFileData {
  int Conference = 1;
  std::string Path;     // the configured path, BoardPath + FileName + ".BUL"
  std::string Name;     // the name for the sysop: "GENERAL.BUL"
  bool Present = true;  // false: no such file (the board holds no messages)
  std::vector<uint8_t> Bytes;
};

// One entry of FIDOCONFS.DAT with what its message directory holds.
struct EchoDirectory {
  int Entry = 0;  // counted from 1
  std::string ShortName;
  std::string Directory;
  bool DirectoryFound = true;
  std::string DirectoryProblem;              // why it cannot be used, when not found
  std::optional<std::vector<uint8_t>> Mark;  // HIGHMARK.DAT, nothing when absent
  std::vector<int> Numbers;                  // numbers of the *.MSG files, 1.MSG included
};

// Every file the check reads, loaded.
struct LoadedBase {
  std::vector<uint8_t> Map;   // BlockMap
  std::vector<uint8_t> Text;  // Text
  std::vector<HeaderFileData> Boards;
  std::vector<EchoDirectory> Echo;
  // Lines that say what was looked at but are no finding.
  std::vector<std::string> Notes;
  // The sizes on disk where a file was longer than its format allows and was
  // read only as far as the format goes (-1: read whole), and a line for
  // each such file: a damaged or planted file of any length costs no more
  // memory than the format, and a repair never writes a file it has not
  // read whole.
  int64_t MapSizeOnDisk = -1;
  int64_t TextSizeOnDisk = -1;
  std::vector<std::string> ReadInPart;
};

enum class Fault {
  MapShort,
  MapLong,
  MapPartialEntry,
  TextPartialBlock,
  TextLong,
  InUseBeyondText,
  StartOutOfRange,
  EntryOutOfRange,
  ThroughFreeBlock,
  Loop,
  NoEndMarker,
  CrossLink,
  Leaked,
  PartialRecord,
  NumberNotRising,
  BadMarkFile,
  MarkAboveHighest,
  MessageMissing,
  DirectoryMissing,
};

struct Finding {
  Fault Kind;
  std::string Line;
  bool Mendable = false;
};

// What a repair changes, worked out by the check.
struct HeaderEdit {
  size_t Board;    // index into LoadedBase::Boards
  int32_t Record;  // counted from 1
  std::string Line;
};
struct MapEdit {
  int Block;
  int16_t Value;
  std::string Line;  // empty for edits that a header's line already tells
};

struct CheckReport {
  std::vector<Finding> Findings;
  int Boards = 0, Headers = 0, WithoutText = 0;
  int InUse = 0, Free = 0, Leaked = 0;

  // The repair: headers whose text start becomes -1, header files cut to
  // whole records, map entries set, blocks that get an end marker, and the
  // map lengthened to the format.
  std::vector<HeaderEdit> StartsCleared;
  std::vector<size_t> BoardsCut;
  std::vector<MapEdit> MapEdits;
  std::vector<int> EndMarkers;
  bool LengthenMap = false;

  size_t FindingCount() const { return Findings.size(); }
  bool HasChanges() const;
};

// Checks the loaded files; never fails, whatever their bytes.
CheckReport CheckBase(const LoadedBase& base);

// "Summary: 2 boards, ..." for a report.
std::string SummaryLine(const CheckReport& report);

// The files a repair installs: each one's configured path, its name for
// the sysop, the bytes it held and the bytes it gets, in the order they are
// to be installed (Text, header files, BlockMap), and the lines of changes.
struct ChangedFile {
  std::string Path;
  std::string Name;
  const std::vector<uint8_t>* Old = nullptr;
  std::vector<uint8_t> New;
  std::vector<std::string> Lines;  // one per change
};
struct RepairPlan {
  std::vector<ChangedFile> Files;
};
RepairPlan PlanRepair(const LoadedBase& base, const CheckReport& report,
                      std::string_view message_text_path);
// Puts a plan's new bytes in place of the loaded ones, in memory: what the
// next check sees after the plan is installed, without touching a disk.
void ApplyPlanInMemory(LoadedBase& base, const RepairPlan& plan);

// Reads the configuration's files from the board's home: BlockMap and Text
// under MessageTextPath, the board directories and header files under
// BoardPath, FIDOCONFS.DAT and every entry's message directory. The error of
// a needed file (the store, the first board directory, a header file that
// cannot be read) has exit code 3.
dos::Result<LoadedBase> LoadBase(std::string_view message_text_path, std::string_view board_path,
                                 int conference_count);

}  // namespace qvn::basecheck
