# Fails when a file of the platform layer (src/platform) includes a header
# of the layers above it: the client's libraries (src/lib/<name>/) or the
# program (src/app/). The platform layer depends on the operating system and
# its own P2P libraries only.
#   cmake -DSOURCE_DIR=<top of the source tree> -P check_layering.cmake
file(GLOB above RELATIVE ${SOURCE_DIR}/src/lib LIST_DIRECTORIES true ${SOURCE_DIR}/src/lib/*)
list(APPEND above app)
list(JOIN above "|" above_names)
file(GLOB_RECURSE files ${SOURCE_DIR}/src/platform/*.h ${SOURCE_DIR}/src/platform/*.cpp)
set(found "")
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${above_names})/")
  foreach(line IN LISTS includes)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "the platform layer includes headers of the layers above it:${found}")
endif()
message(STATUS "src/platform includes nothing from src/lib or src/app (${above_names})")
