# Installs the Material icons the program names, as one Qt resource file
# (share/corvane/material-icons.rcc, which IconItem registers): every
# "quoted_word" in the App's QML and C++ sources that is an icon file, in
# each style that has it. Run at install time (install(SCRIPT)), so it always
# sees the current sources. Icon names must stay whole string literals
# ("play_arrow", never "play_" + kind) or the installed program misses them.
# One file instead of some 300 also keeps CPack quick: it runs `file` on
# every file it packs.
# Needs CORVANE_APP_SOURCES (src/app), CORVANE_ICON_SOURCE (the
# third_party/material-icons folder), CORVANE_RCC (Qt's rcc) and
# CORVANE_ICON_WORK (a build folder for the resource file).
file(GLOB_RECURSE sources ${CORVANE_APP_SOURCES}/*.qml ${CORVANE_APP_SOURCES}/*.js
  ${CORVANE_APP_SOURCES}/*.cpp ${CORVANE_APP_SOURCES}/*.h)
set(names)
foreach(source IN LISTS sources)
  file(STRINGS ${source} literals REGEX "\"[a-z0-9_]+\"")
  foreach(line IN LISTS literals)
    string(REGEX MATCHALL "\"[a-z0-9_]+\"" words "${line}")
    foreach(word IN LISTS words)
      string(REPLACE "\"" "" word "${word}")
      list(APPEND names ${word})
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

set(qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/material-icons\">\n")
set(count 0)
foreach(style outlined round filled)
  foreach(name IN LISTS names)
    if(EXISTS ${CORVANE_ICON_SOURCE}/${style}/${name}.svg)
      string(APPEND qrc "  <file alias=\"${style}/${name}.svg\">${CORVANE_ICON_SOURCE}/${style}/${name}.svg</file>\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
endforeach()
string(APPEND qrc "</qresource>\n</RCC>\n")
if(count LESS 20)
  message(FATAL_ERROR "Only ${count} Material icons found for the App in ${CORVANE_ICON_SOURCE}: run scripts/setup")
endif()
file(WRITE ${CORVANE_ICON_WORK}/material-icons.qrc "${qrc}")
execute_process(COMMAND ${CORVANE_RCC} --binary -o ${CORVANE_ICON_WORK}/material-icons.rcc
  ${CORVANE_ICON_WORK}/material-icons.qrc RESULT_VARIABLE rcc_result)
if(NOT rcc_result EQUAL 0)
  message(FATAL_ERROR "rcc failed on ${CORVANE_ICON_WORK}/material-icons.qrc")
endif()
message(STATUS "Material icons: ${count} files in material-icons.rcc")
file(INSTALL ${CORVANE_ICON_WORK}/material-icons.rcc DESTINATION "${CMAKE_INSTALL_PREFIX}/share/corvane"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL ${CORVANE_ICON_SOURCE}/LICENSE DESTINATION "${CMAKE_INSTALL_PREFIX}/share/corvane"
  RENAME material-icons.LICENSE FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
