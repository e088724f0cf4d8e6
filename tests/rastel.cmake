# The image tool's tests: rastel in-process and as a program, and inkcast with
# the real TeX and Ghostscript. Kept apart from the converter's suites so that
# it needs nothing of the converter.
find_package(GTest REQUIRED)
find_package(PNG REQUIRED)
include(GoogleTest)

set(RASTEL_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})

# Child processes, temporary directories and PNG decoding.
add_library(rastel_testsupport STATIC ${RASTEL_TESTS_DIR}/integration/inkcast_support.cpp)
target_include_directories(rastel_testsupport PUBLIC ${RASTEL_TESTS_DIR}/integration)
target_link_libraries(rastel_testsupport PUBLIC PNG::PNG)

file(GLOB RASTEL_UNIT_TESTS CONFIGURE_DEPENDS ${RASTEL_TESTS_DIR}/unit/rastel_*_test.cpp)
add_executable(rastel_tests ${RASTEL_UNIT_TESTS})
target_link_libraries(rastel_tests PRIVATE rastel_core rastel_testsupport GTest::gtest_main)
target_compile_definitions(rastel_tests PRIVATE
  "RASTEL_BIN=\"$<TARGET_FILE:rastel>\""
  "RASTEL_FIXTURES=\"${RASTEL_TESTS_DIR}/fixtures/rastel\"")
add_dependencies(rastel_tests rastel)
gtest_discover_tests(rastel_tests DISCOVERY_TIMEOUT 60)

add_executable(inkcast_tests ${RASTEL_TESTS_DIR}/integration/inkcast_suite.cpp)
target_link_libraries(inkcast_tests PRIVATE rastel_testsupport GTest::gtest_main)
target_compile_definitions(inkcast_tests PRIVATE
  "INKCAST_BIN=\"${CMAKE_BINARY_DIR}/inkcast\""
  "RASTEL_FIXTURES=\"${RASTEL_TESTS_DIR}/fixtures/rastel\""
  "RASTEL_BIN=\"$<TARGET_FILE:rastel>\"")
add_dependencies(inkcast_tests rastel inkcast)
gtest_discover_tests(inkcast_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 ENVIRONMENT PAPYRINE_CACHE=off)
