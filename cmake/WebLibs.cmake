# The folder WebLibs that the web snippets load KaTeX and Mermaid from: copied from the
# npm packages pinned in web/package.json (installed by scripts/setup) to the top of the
# build tree, where both the application (build/src) and the test programs (build/tests)
# find it one level above their own folder.
set(QUILLMERE_WEBLIBS "${CMAKE_BINARY_DIR}/WebLibs")
set(_katex "${CMAKE_SOURCE_DIR}/web/node_modules/katex/dist")
set(_mermaid "${CMAKE_SOURCE_DIR}/web/node_modules/mermaid/dist/mermaid.min.js")
# Globbed with CONFIGURE_DEPENDS so that installing the packages later re-runs this.
file(GLOB _katex_fonts CONFIGURE_DEPENDS "${_katex}/fonts/*")

if(_katex_fonts AND EXISTS "${_katex}/katex.min.js" AND EXISTS "${_mermaid}")
  set(_stamp "${CMAKE_BINARY_DIR}/weblibs.stamp")
  add_custom_command(
    OUTPUT "${_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUILLMERE_WEBLIBS}/katex/fonts"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_katex}/katex.min.js" "${_katex}/katex.min.css"
            "${QUILLMERE_WEBLIBS}/katex/"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different ${_katex_fonts} "${QUILLMERE_WEBLIBS}/katex/fonts/"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_mermaid}" "${QUILLMERE_WEBLIBS}/"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_stamp}"
    DEPENDS "${_katex}/katex.min.js" "${_katex}/katex.min.css" ${_katex_fonts} "${_mermaid}"
    COMMENT "Copying KaTeX and Mermaid into WebLibs"
    VERBATIM)
  add_custom_target(weblibs ALL DEPENDS "${_stamp}")
else()
  message(WARNING "web/node_modules has no KaTeX or Mermaid: run scripts/setup. "
                  "Until then web snippets (diagrams, formula fallbacks, HTML previews) stay empty.")
endif()
