# Compiles the icons that resources/icons.map names (and only those), the map itself and
# the illustrations into Qt resources of `target`. The icon set comes from the pinned npm
# package in web/ (scripts/setup runs `npm ci` there).
function(quillmere_add_ui_resources target)
  set(web "${PROJECT_SOURCE_DIR}/web/node_modules/@tabler/icons")
  set(map "${PROJECT_SOURCE_DIR}/resources/icons.map")
  if(NOT EXISTS "${web}/icons")
    message(FATAL_ERROR "The icon set is missing (${web}): run scripts/setup, which runs 'npm ci' in web/.")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${map}")

  file(STRINGS "${map}" lines ENCODING UTF-8)
  set(icons)
  set(missing)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX MATCH "^[^ \t]+[ \t]+([^ \t]+)" matched "${line}")
    if(NOT matched)
      message(FATAL_ERROR "icons.map: cannot read the line '${line}'")
    endif()
    set(file "icons/${CMAKE_MATCH_1}.svg")
    if(NOT EXISTS "${web}/${file}")
      list(APPEND missing "${file}")
    endif()
    list(APPEND icons "${web}/${file}")
  endforeach()
  if(missing)
    message(FATAL_ERROR "icons.map names icons the icon set does not have: ${missing}")
  endif()
  list(REMOVE_DUPLICATES icons)

  qt_add_resources(${target} quillmere_icons PREFIX "/" BASE "${web}"
                   FILES ${icons})
  qt_add_resources(${target} quillmere_icon_license PREFIX "/icons" BASE "${web}"
                   FILES "${web}/LICENSE")
  qt_add_resources(${target} quillmere_icon_map PREFIX "/icons" BASE "${PROJECT_SOURCE_DIR}/resources"
                   FILES "${map}")
  file(GLOB images CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/images/*.svg")
  qt_add_resources(${target} quillmere_images PREFIX "/images"
                   BASE "${PROJECT_SOURCE_DIR}/resources/images" FILES ${images})
endfunction()
