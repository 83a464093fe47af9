# cmake -DPAGE=man/QvnMail.1 -DOUTPUT=build/man/QvnMail.1.gz -DVERSION=1.0.0
#       -DGZIP=/usr/bin/gzip -P ManPage.cmake
#
# The installed manual page: the page with the package's version in the
# source field of its .TH line ("Quorvane/2 utilities 1.0.0"), compressed as
# Debian ships pages (gzip -9n: no name or time inside, the same bytes at
# every build).
file(READ ${PAGE} text)
string(REGEX MATCH "(^|\n)\\.TH [^\n]*" th "${text}")
if(NOT th MATCHES "\"Quorvane/2 utilities\"")
  message(FATAL_ERROR "${PAGE}: its .TH line does not name \"Quorvane/2 utilities\" as the source")
endif()
string(REPLACE "\"Quorvane/2 utilities\"" "\"Quorvane/2 utilities ${VERSION}\"" new_th "${th}")
string(REPLACE "${th}" "${new_th}" text "${text}")
get_filename_component(name ${PAGE} NAME)
set(plain ${OUTPUT}.tmp/${name})
file(WRITE ${plain} "${text}")
execute_process(COMMAND ${GZIP} -9n -c ${plain} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${OUTPUT}.tmp)
if(failed)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip ${PAGE} failed")
endif()
