# Shared helpers for the tree's targets.

# Where the test bed's programs and libraries land; the sandbox finds them here.
set(TESTBED_BIN_DIR ${PROJECT_BINARY_DIR}/testbed/bin)

# Every program and test that loads lib4619 also links libwlan, even when it
# calls nothing of it directly: lib4619 leaves the wireless library's symbols
# to be resolved by the program that loads it.
function(handset_link target)
  target_link_libraries(${target} PRIVATE lib4619 -Wl,--no-as-needed wlan -Wl,--as-needed)
endfunction()

# A test bed program (peer stand-in or helper tool), installed next to the sandbox's.
function(add_testbed_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESTBED_BIN_DIR})
endfunction()

# Binding every symbol at load makes a call into a missing function fail the
# test at once rather than when (if ever) the call is made.
set(HANDSET_TEST_ENV "LD_BIND_NOW=1;UBSAN_OPTIONS=print_stacktrace=1")

# Unit tests run straight on the build machine: pure logic, no handset world.
function(add_unit_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  handset_link(${name})
  if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS unit ENVIRONMENT "${HANDSET_TEST_ENV}")
  endif()
endfunction()

# Integration tests cross real processes and touch the handset's keys and
# paths, so each binary runs in a sandbox of its own (and may run in parallel).
function(add_integration_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest testbed)
  handset_link(${name})
  if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/testbed/sandbox --build ${PROJECT_BINARY_DIR}
                     -- $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS integration TIMEOUT 300
                         ENVIRONMENT "${HANDSET_TEST_ENV}")
  endif()
endfunction()

# The device key material: a root-only file of the firmware image that the
# device-bound keys are derived from (lib4619/fips/key_material.h). The test
# bed installs its own at the same path.
set(HANDSET_DEVICE_KEY_FILE "/etc/sec/device-key" CACHE STRING
    "Path of the device key material on the handset")

# Labels for a test, where the test exists: the handset (cross) build compiles
# the test programs but registers no tests.
function(handset_test_labels name)
  if(TEST ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARGN}")
  endif()
endfunction()
