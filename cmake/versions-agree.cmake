# cmake -DVERSION=x.y.z -P versions-agree.cmake: fails unless CITATION.cff,
# the Debian changelog and CHANGELOG.md name VERSION as the newest release
# (above which CHANGELOG.md may gather what is not yet released).
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
function(expect file pattern)
  file(READ ${root}/${file} text)
  string(REGEX MATCH "${pattern}" found "${text}")
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(SEND_ERROR "${file} gives the version '${CMAKE_MATCH_1}', the project ${VERSION}: "
      "set it to ${VERSION}")
  endif()
endfunction()
expect(CITATION.cff "\nversion: \"?([^\"\n]*)")
expect(packaging/debian/changelog "^absorption-enhancement \\(([^)]*)\\)")
expect(CHANGELOG.md "\n## \\[([0-9][^]]*)\\]")
