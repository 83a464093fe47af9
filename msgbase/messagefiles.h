// The message files of a FidoNet message directory, as every mode of QvnMail
// and BaseCheck see them: one rule for what a message file is and its number.
//
// A message file is named by its number in decimal, without a sign and
// without leading zeros, followed by ".MSG" in any letter case: "12.MSG",
// "12.msg". Number 1 is the marker "1.MSG"; messages proper run from 2 to
// 32,767, the highest number the board counts. A name of that shape with a
// larger number ("65539.MSG") is a message file the board cannot count: no
// mode takes it, and Toss names it. Any other name ending in ".MSG"
// ("07.MSG", "README.MSG", "0.MSG") is not a message file: every mode leaves
// it alone, and the run log names it.
//
// New message files are written in lower case ("12.msg", as the Linux
// tossers write and list them), except in a directory whose message files
// are mostly upper case (a DOS tosser's): there "12.MSG". The marker does not
// count, so a directory holding nothing but 1.MSG gets lower-case names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvn {

// The largest message number a directory can hold.
inline constexpr int kHighestMessageFileNumber = 32767;

// The number of a message file's name (its part before ".MSG" in any case):
// 1 .. 32767; 0 when the name is not a message file; -1 when it is one whose
// number lies above 32767.
int MessageFileNumber(std::string_view name);

// A message file as listed: its number and its name as on disk.
struct ListedMessageFile {
  int number;
  std::string name;
};

// What one listing of a message directory shows.
struct MessageDirectoryListing {
  bool listed = false;       // the directory could be listed
  bool lower_case = true;    // new message files are written in lower case
  std::vector<int> numbers;  // message numbers 1 .. 32767 present, ascending, once each
  // Numbers of the temporaries "N.$$$" a killed Scan may have left, N >= 2.
  std::vector<int> temporaries;
  // The message files with their names, ascending by number (two files of
  // one number in different case are both there, the upper-case name first);
  // kept only when asked for.
  std::vector<ListedMessageFile> files;
  std::vector<std::string> too_high;  // message files numbered above 32767, as on disk
  std::vector<std::string> strays;    // other names ending in ".MSG", as on disk
  // Names of message files that are no ordinary file, with why: "2.MSG is a
  // symbolic link", "3.MSG is not an ordinary file". Nothing follows a link
  // or opens a FIFO in a message directory: every mode leaves them alone.
  std::vector<std::string> refused;
  // Temporaries "N.$$$" that are no ordinary file, named as in `refused`.
  std::vector<std::string> refused_temporaries;
  // The numbers of `refused` (those up to 32767) and of
  // `refused_temporaries`, ascending, once each. A refused name is never
  // replaced, followed or reused: a new message file is numbered above them
  // all.
  std::vector<int> refused_numbers;
  bool Has(int n) const;
  int Highest() const;  // at least 1
  // The highest number of any message-file name listed, refused ones (and
  // refused temporaries) included; at least 1.
  int HighestNamed() const;
  // directory + n + ".msg" or ".MSG", as the directory writes its names.
  std::string NameFor(std::string_view directory, int n) const;
  // The names of `strays`, for a log line ("07.MSG, README.MSG"); empty
  // when there are none.
  std::string StrayNames() const;
};

MessageDirectoryListing ListMessageDirectory(std::string_view directory, bool keep_names = false);

}  // namespace qvn
