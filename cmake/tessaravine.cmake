# tessaravine_add_tests(<target> LIBS <libs...> SOURCES <files...>)
# One GoogleTest program per library; each test case becomes one CTest test.
function(tessaravine_add_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT TESSARAVINE_BUILD_TESTS OR NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tessaravine_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# tessaravine_embed_file(<target> <input file> <qualified function name>)
# Compiles <input file> into <target> as the body of `std::string_view <function>()`. The file
# is read at build time; changing it rebuilds the generated source.
function(tessaravine_embed_file target input function)
  get_filename_component(stem ${input} NAME)
  string(MAKE_C_IDENTIFIER "${stem}" stem)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${stem}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DFUNCTION=${function}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${stem}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
