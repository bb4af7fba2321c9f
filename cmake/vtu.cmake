# vtu_library(NAME FOLDER [EXCLUDE FILE...]): a static library of
# src/FOLDER/**/*.cc. Tests, benchmarks, fuzz targets, mains and whatever
# sits in a testing/ folder are left out, and so are the files EXCLUDE names
# (relative to src/FOLDER: the variant a build does not take).
function(vtu_library name folder)
  cmake_parse_arguments(arg "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cc)
  list(FILTER sources EXCLUDE REGEX "(_test|_bench|_fuzz|_main)\\.cc$")
  list(FILTER sources EXCLUDE REGEX "/testing/")
  foreach(file ${arg_EXCLUDE})
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/src/${folder}/${file})
  endforeach()
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cc)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# The tests' main and the options their link takes (the browser's build
# has its own, cmake/web.cmake).
if(NOT DEFINED VTU_TEST_MAIN)
  set(VTU_TEST_MAIN GTest::gtest_main)
endif()

# vtu_tests(FOLDER LIBRARY [EXCLUDE FILE...]): src/FOLDER/**/*_test.cc but
# the files EXCLUDE names, into one test program (FOLDER with "/" as "_",
# then "_tests") linking LIBRARY and the test machine, run by CTest with the
# label FOLDER.
function(vtu_tests folder library)
  cmake_parse_arguments(arg "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*_test.cc)
  foreach(file ${arg_EXCLUDE})
    list(REMOVE_ITEM tests ${PROJECT_SOURCE_DIR}/src/${folder}/${file})
  endforeach()
  if(NOT tests)
    return()
  endif()
  string(REPLACE "/" "_" stem ${folder})
  add_executable(${stem}_tests ${tests})
  target_link_libraries(${stem}_tests PRIVATE ${library} vtu_testing GTest::gtest GTest::gmock ${VTU_TEST_MAIN})
  target_link_options(${stem}_tests PRIVATE ${VTU_TEST_LINK_OPTIONS})
  target_compile_definitions(${stem}_tests PRIVATE VTU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                   VTU_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${stem}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${stem})
endfunction()

# vtu_core_tests(): the tests every build runs, the browser's too: base, the
# program's layers, the emulated PC and the harness.
function(vtu_core_tests)
  vtu_tests(base vtu_base)
  foreach(folder common control chip ui modes screens patterns drivers persist)
    vtu_tests(${folder} vtu_${folder})
  endforeach()
  vtu_tests(emu vtu_emu)
  vtu_tests(harness vtu_harness)
endfunction()
