# Sources are found by folder so that adding a file never means editing a list.
function(quillmere_collect out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h"
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Ninja's automoc step reruns only when a file it saw before changes, so a source file
# newly picked up by a glob would never be mocced. When the target's list of sources
# changes, its automoc stamp is removed so that the step runs again.
function(quillmere_autogen_tracks_sources target)
  get_target_property(sources ${target} SOURCES)
  list(JOIN sources "\n" content)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE "${list_file}" "${content}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()
