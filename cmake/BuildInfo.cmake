# cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=... -P BuildInfo.cmake
#
# Writes the text every program's --version prints after its name: the
# project's version, the commit it was built from and that commit's date
# ("1.0.0 (commit 52d6a3f0a1b2, 2026-12-21)"). A tree with changes not yet
# committed says so and gives the day of the build instead; a tree without
# git gives the day alone. SOURCE_DATE_EPOCH, where set, is the date.
# Run at every build; the file is rewritten only when the text changes, so an
# unchanged tree links nothing again.
set(commit "")
set(date "")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(failed)
    set(commit "")
  endif()
endif()
if(commit)
  # Without the optional lock: a build never holds the index's lock against a
  # git command run meanwhile.
  execute_process(COMMAND ${GIT} --no-optional-locks -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes ERROR_QUIET)
  if(changes)
    string(APPEND commit " with changes")
  else()
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%cd --date=format-local:%Y-%m-%d
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP date "%Y-%m-%d" UTC)  # honours SOURCE_DATE_EPOCH
elseif(NOT date)
  string(TIMESTAMP date "%Y-%m-%d" UTC)
endif()
if(commit)
  set(text "${VERSION} (commit ${commit}, ${date})")
else()
  set(text "${VERSION} (${date})")
endif()
set(content "// Written by cmake/BuildInfo.cmake at every build.
#include \"platform/version.h\"

namespace dos {

std::string_view VersionText() { return \"${text}\"; }

}  // namespace dos
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
