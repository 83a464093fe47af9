#include "msgbase/messagefiles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "common/util.h"
#include "platform/dosfile.h"

namespace qvn {

int MessageFileNumber(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || name[0] == '0') return 0;
  if (!SameText(name.substr(dot + 1), "MSG")) return 0;
  long long n = 0;
  for (char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    if (n <= kHighestMessageFileNumber) n = n * 10 + (c - '0');
  }
  return n <= kHighestMessageFileNumber ? static_cast<int>(n) : -1;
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

bool EndsWithMsg(std::string_view name) {
  return name.size() >= 4 && SameText(name.substr(name.size() - 4), ".MSG");
}

// The number of a temporary "N.$$$", or 0.
int TemporaryNumber(std::string_view name) {
  if (name.size() < 5 || name.substr(name.size() - 4) != ".$$$") return 0;
  std::string msg = std::string(name.substr(0, name.size() - 4)) + ".MSG";
  return std::max(0, MessageFileNumber(msg));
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
      if (const int n = EndsWithMsg(name) ? MessageFileNumber(name) : 0; n != 0) {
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
    int n = MessageFileNumber(name);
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
  std::sort(listing.files.begin(), listing.files.end(),
            [](const ListedMessageFile& a, const ListedMessageFile& b) {
              return a.number != b.number ? a.number < b.number : a.name < b.name;
            });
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
