# Shared compile settings for every target of ours.
function(tessiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TESSIV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Collects the sources of a folder (recursively) with CONFIGURE_DEPENDS, so a new file needs no
# edit of any CMakeLists.txt.
function(tessiv_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.ui")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Adds the Qt resources below a folder of resources/ to a target, under the prefix ":/<folder>".
function(tessiv_add_resource_dir target name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/${dir}/*")
  list(FILTER found EXCLUDE REGEX "README\\.md$")
  if(found)
    qt_add_resources(${target} ${name} PREFIX "/" BASE "${CMAKE_SOURCE_DIR}/resources"
                     FILES ${found})
  endif()
endfunction()
