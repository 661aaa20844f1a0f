# Fails when a source file below the application includes one of its headers: app/ sits on top
# of every other folder, so its state and commands reach down and nothing reaches up to them.
# Run as: cmake -DSOURCE_DIR=<repo>/src -P layering.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(upward "")
foreach(source IN LISTS sources)
  if(source MATCHES "^app/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
  foreach(line IN LISTS lines)
    string(APPEND upward "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(upward)
  message(FATAL_ERROR "Files below src/app include application headers:${upward}")
endif()
