# Text files compiled into a program: quillory_embed_text(<out.cpp> NAMESPACE <ns> FILES ...)
# writes a C++ source that defines one `const std::string_view` per file, named after the
# file with dots turned into underscores (bridge.js -> bridge_js). The consumer declares them.
set(QUILLORY_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake)

function(quillory_embed_text output)
  cmake_parse_arguments(ARG "" "NAMESPACE" "FILES" ${ARGN})
  string(REPLACE ";" "|" files "${ARG_FILES}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${ARG_NAMESPACE} "-DFILES=${files}"
      -P ${QUILLORY_EMBED_SCRIPT}
    DEPENDS ${ARG_FILES} ${QUILLORY_EMBED_SCRIPT}
    COMMENT "Embedding ${ARG_NAMESPACE} text files"
    VERBATIM)
endfunction()
