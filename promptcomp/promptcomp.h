// PromptComp, the prompt compiler: turns the editable PROMPTS.TXT into the
// fixed records of PROMPTS.DAT that the board reads, one record per prompt
// line, the record number being the prompt's number.
//
// PROMPTS.DAT record:
//   OFFSET  SIZE  DESCRIPTION
//        0     1  length of the prompt, 0 to 80
//        1    80  the converted prompt; bytes behind the length are not
//                 significant (written as 0)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "platform/program.h"

namespace qvn::promptcomp {

inline constexpr size_t kPromptRecordSize = 81;
inline constexpr PStringField<80> kPromptText{0};
inline constexpr size_t kPromptMax = kPromptText.kMaxLength;
static_assert(kPromptText.End() == kPromptRecordSize);
// A line of PROMPTS.TXT keeps its first 255 characters.
inline constexpr size_t kPromptLineMax = 255;

inline constexpr std::string_view kPromptsText = "PROMPTS.TXT";
inline constexpr std::string_view kPromptsData = "PROMPTS.DAT";

// Converts one prompt line: each U code (|U1 to |U9, either case) becomes its
// control byte, every other two-character code after "|" is copied upper-cased,
// and the output keeps its first 80 characters.
std::string ConvertPrompt(std::string_view line);

// The prompts of a text file's lines, comments left out. No line at all still
// gives one empty prompt.
std::vector<std::string> PromptLines(const std::vector<std::string>& lines);

std::array<uint8_t, kPromptRecordSize> EncodePromptRecord(std::string_view prompt);

// The whole program, in the current directory. It takes no argument (2 for
// any). An error's reason is the line for stderr, its exit code the DOS error
// number of the failed step; PROMPTS.DAT is replaced only after a complete
// run.
dos::Result<void> Run(const dos::Args& args);

}  // namespace qvn::promptcomp
