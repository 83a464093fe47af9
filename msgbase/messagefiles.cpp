#include "msgbase/messagefiles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "platform/dosfile.h"

namespace qvn {

namespace {

// Whether `name` ends in ".MSG" in any letter case: a byte test, as it runs
// for every entry of a directory of thousands.
bool EndsWithMsg(std::string_view name) {
  size_t n = name.size();
  return n >= 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 'm' &&
         (name[n - 2] | 0x20) == 's' && (name[n - 1] | 0x20) == 'g';
}

// The number written by `digits` (decimal, no sign, no leading zero): 1 ..
// 32767; 0 when it is no such number; -1 when it lies above 32767.
int NumberOfDigits(std::string_view digits) {
  if (digits.empty() || digits[0] == '0') return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    if (n <= kHighestMessageFileNumber) n = n * 10 + (c - '0');
  }
  return n <= kHighestMessageFileNumber ? n : -1;
}

}  // namespace

int MessageFileNumber(std::string_view name) {
  if (!EndsWithMsg(name)) return 0;
  return NumberOfDigits(name.substr(0, name.size() - 4));
}

bool MessageDirectoryListing::Has(int n) const {
  return std::binary_search(numbers.begin(), numbers.end(), n);
}

int MessageDirectoryListing::Highest() const {
  return numbers.empty() ? 1 : std::max(1, numbers.back());
}

int MessageDirectoryListing::HighestNamed() const {
  return refused_numbers.empty() ? Highest() : std::max(Highest(), refused_numbers.back());
}

std::string MessageDirectoryListing::NameFor(std::string_view directory, int n) const {
  return std::string(directory) + std::to_string(n) + (lower_case ? ".msg" : ".MSG");
}

std::string MessageDirectoryListing::StrayNames() const {
  std::string names;
  for (const std::string& name : strays) names += (names.empty() ? "" : ", ") + name;
  return names;
}

namespace {

// The number of a temporary "N.$$$", or 0.
int TemporaryNumber(std::string_view name) {
  if (name.size() < 5 || name.substr(name.size() - 4) != ".$$$") return 0;
  return std::max(0, NumberOfDigits(name.substr(0, name.size() - 4)));
}

// Puts `files` in order by number, two of one number by name, without a
// sort of the whole directory: a count of each number places every file,
// and only the (rare) runs of one number are sorted.
void PutInOrder(std::vector<ListedMessageFile>& files) {
  std::vector<uint32_t> place(kHighestMessageFileNumber + 2, 0);
  for (const ListedMessageFile& f : files) ++place[static_cast<size_t>(f.number) + 1];
  for (size_t n = 1; n < place.size(); ++n) place[n] += place[n - 1];
  std::vector<ListedMessageFile> ordered(files.size());
  for (ListedMessageFile& f : files) ordered[place[static_cast<size_t>(f.number)]++] = std::move(f);
  for (size_t i = 0; i < ordered.size();) {
    size_t end = i + 1;
    while (end < ordered.size() && ordered[end].number == ordered[i].number) ++end;
    if (end - i > 1)
      std::sort(
          ordered.begin() + static_cast<std::ptrdiff_t>(i),
          ordered.begin() + static_cast<std::ptrdiff_t>(end),
          [](const ListedMessageFile& a, const ListedMessageFile& b) { return a.name < b.name; });
    i = end;
  }
  files = std::move(ordered);
}

}  // namespace

MessageDirectoryListing ListMessageDirectory(std::string_view directory, bool keep_names) {
  MessageDirectoryListing listing;
  int lower = 0, upper = 0;
  // The numbers present, one bit each: ascending and once each without a
  // sort of the directory's (unordered) listing.
  std::array<uint64_t, (kHighestMessageFileNumber + 1) / 64> present{};
  listing.listed = dos::ForEachEntry(directory, [&](std::string_view name, dos::EntryKind kind) {
    if (kind != dos::EntryKind::kFile) {
      const std::string named =
          std::string(name) + " " +
          std::string(dos::RefusalWords(kind == dos::EntryKind::kLink ? dos::Refusal::kSymbolicLink
                                                                      : dos::Refusal::kNotRegular));
      if (const int n = MessageFileNumber(name); n != 0) {
        if (n > 0) listing.refused_numbers.push_back(n);
        listing.refused.push_back(named);
      } else if (const int t = TemporaryNumber(name); t >= 2) {
        // Scan could not write its temporary under that name either.
        listing.refused_numbers.push_back(t);
        listing.refused_temporaries.push_back(named);
      }
      return;
    }
    if (!EndsWithMsg(name)) {
      if (int t = TemporaryNumber(name); t >= 2) listing.temporaries.push_back(t);
      return;
    }
    int n = NumberOfDigits(name.substr(0, name.size() - 4));
    if (n == 0) {
      listing.strays.emplace_back(name);
      return;
    }
    if (n < 0) {
      listing.too_high.emplace_back(name);
      return;
    }
    present[static_cast<size_t>(n) / 64] |= uint64_t{1} << (n % 64);
    if (keep_names) listing.files.push_back({n, std::string(name)});
    if (n == 1) return;  // the marker says nothing of the directory's case
    std::string_view extension = name.substr(name.size() - 3);
    if (extension == "msg") ++lower;
    if (extension == "MSG") ++upper;
  });
  for (size_t word = 0; word < present.size(); ++word) {
    for (uint64_t bits = present[word]; bits != 0; bits &= bits - 1)
      listing.numbers.push_back(static_cast<int>(word * 64) + std::countr_zero(bits));
  }
  std::sort(listing.temporaries.begin(), listing.temporaries.end());
  PutInOrder(listing.files);
  std::sort(listing.strays.begin(), listing.strays.end());
  std::sort(listing.too_high.begin(), listing.too_high.end());
  std::sort(listing.refused.begin(), listing.refused.end());
  std::sort(listing.refused_temporaries.begin(), listing.refused_temporaries.end());
  std::sort(listing.refused_numbers.begin(), listing.refused_numbers.end());
  listing.refused_numbers.erase(
      std::unique(listing.refused_numbers.begin(), listing.refused_numbers.end()),
      listing.refused_numbers.end());
  listing.lower_case = upper <= lower;
  return listing;
}

}  // namespace qvn
