# Every C and C++ file under the test tree is a source of a target of this build, or is named
# as built in another configuration (another system's tests, harnesses a unit-tests-only build
# leaves out). Test folders list their sources by name; this is what stops a misnamed or
# unlisted file from dropping out of the build without a word.

# Names files or folders (relative to the calling folder) that this configuration does not
# build. A name that does not exist is an error, so the list cannot go stale.
function(quillory_built_elsewhere)
  foreach(path IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    if(NOT EXISTS "${path}")
      file(RELATIVE_PATH name "${CMAKE_SOURCE_DIR}" "${path}")
      message(FATAL_ERROR "quillory_built_elsewhere: ${name} does not exist")
    endif()
    set_property(GLOBAL APPEND PROPERTY QUILLORY_BUILT_ELSEWHERE "${path}")
  endforeach()
endfunction()

# The absolute paths of the sources of every target in DIR and the folders below it.
function(_quillory_sources_below dir out)
  set(found)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(target_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    foreach(source IN LISTS sources)
      # A generator expression names a file only in some configurations: such a file is
      # reported as unlisted, which is loud, never silent.
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_dir}" NORMALIZE)
      list(APPEND found "${source}")
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _quillory_sources_below("${sub}" sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Fails the configure step naming each C or C++ file under ROOT that no target uses and that
# is not named as built elsewhere. The glob is re-checked on every build, so a file added
# later fails the next build's configure step.
function(quillory_check_test_sources_now root)
  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS
    "${root}/*.cpp" "${root}/*.cc" "${root}/*.cxx" "${root}/*.c")
  list(FILTER files EXCLUDE REGEX "/node_modules/")
  _quillory_sources_below("${CMAKE_SOURCE_DIR}" used)
  get_property(elsewhere GLOBAL PROPERTY QUILLORY_BUILT_ELSEWHERE)
  set(unlisted)
  foreach(file IN LISTS files)
    cmake_path(NORMAL_PATH file)
    if(file IN_LIST used)
      continue()
    endif()
    set(excused FALSE)
    foreach(path IN LISTS elsewhere)
      cmake_path(IS_PREFIX path "${file}" NORMALIZE excused)
      if(excused)
        break()
      endif()
    endforeach()
    if(NOT excused)
      file(RELATIVE_PATH name "${CMAKE_SOURCE_DIR}" "${file}")
      string(APPEND unlisted "\n  ${name}")
    endif()
  endforeach()
  if(unlisted)
    message(FATAL_ERROR "Test sources that no target of this build uses:${unlisted}\n"
      "List each in its folder's CMakeLists.txt, or name it with quillory_built_elsewhere() "
      "where this configuration does not build it.")
  endif()
endfunction()

# Runs the check when the top-level folder has been processed, so that every target counts.
function(quillory_check_test_sources root)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL quillory_check_test_sources_now [[${root}]])")
endfunction()
