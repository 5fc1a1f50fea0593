# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<qualified name> -P embed_file.cmake
# Writes a C++ source whose function returns the input file's bytes as a std::string_view.
# The bytes become an array of numbers, so no content (quotes, backslashes, a stray ")delim")
# can break the generated source.
if(NOT INPUT OR NOT OUTPUT OR NOT FUNCTION)
  message(FATAL_ERROR "embed_file.cmake needs INPUT, OUTPUT and FUNCTION")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes (160 characters) to keep the file readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n    " bytes "${bytes}")

string(REGEX MATCH "^(.*)::([^:]+)$" _ "${FUNCTION}")
set(namespace "${CMAKE_MATCH_1}")
set(name "${CMAKE_MATCH_2}")

file(WRITE "${OUTPUT}"
"// Generated from ${INPUT} by cmake/embed_file.cmake. Do not edit.
#include <cstddef>
#include <string_view>

namespace ${namespace} {

namespace {
// One byte more than the file: a final zero, so that an empty file still makes an array.
constexpr unsigned char bytes[${size} + 1] = {
    ${bytes}0x00};
}  // namespace

std::string_view ${name}() { return {reinterpret_cast<const char*>(bytes), ${size}}; }

}  // namespace ${namespace}
")
