// The version every program prints with --version, after its name: the
// package's version (the CMake project version), the commit the build was
// made from and its date, "1.0.0 (commit 52d6a3f0a1b2, 2026-12-21)".
#pragma once

#include <string_view>

namespace dos {

std::string_view VersionText();

}  // namespace dos
