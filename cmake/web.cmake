# The build for the browser (Emscripten): the emulated PC, the program and
# the harness as WebAssembly, their tests run under Node by CTest.
#   emcmake cmake -S . -B build/web-core && cmake --build build/web-core
#   ctest --test-dir build/web-core
# (`cmake --preset web` does the same with Debian's emscripten.)

# The program unwinds with C++ exceptions (the end of a run, a used-up key
# script): on in every object, the JavaScript-based kind, since wasm
# exceptions together with Asyncify crash Debian's binaryen.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# A wait for a key or on the clock sleeps with emscripten_sleep: the stack
# unwinds to the browser, which runs its events, and comes back later.
add_link_options(-sASYNCIFY=1 -sALLOW_MEMORY_GROWTH=1)

# emcc's JavaScript optimizer needs acorn, which Debian installs for its own
# Node (/usr/share/nodejs); a Node from elsewhere does not look there.
set(VTU_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where emcc's Node finds acorn")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${VTU_NODE_PATH}")

# The tests run under the Node on PATH. Debian's emcmake names it with a
# flag that Node 20 refuses (--experimental-wasm-threads): set here plainly.
find_program(VTU_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VTU_NODE} CACHE FILEPATH "Runs the built tests" FORCE)

enable_testing()
include(GoogleTest)
include(cmake/vtu.cmake)

# The program, the emulated PC and the harness, as in the native build (until
# the host's own libraries can be left out there, this list repeats it).
vtu_library(vtu_base base)
add_library(vtu_platform INTERFACE)
target_include_directories(vtu_platform INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vtu_platform INTERFACE vtu_base)
foreach(layer common chip ui modes patterns persist drivers screens control emu harness)
  vtu_library(vtu_${layer} ${layer})
endforeach()
target_link_libraries(vtu_common   PUBLIC vtu_platform)
target_link_libraries(vtu_chip     PUBLIC vtu_common)
target_link_libraries(vtu_ui       PUBLIC vtu_common)
target_link_libraries(vtu_modes    PUBLIC vtu_ui vtu_chip)
target_link_libraries(vtu_patterns PUBLIC vtu_chip)
target_link_libraries(vtu_persist  PUBLIC vtu_chip)
target_link_libraries(vtu_drivers  PUBLIC vtu_patterns vtu_modes)
target_link_libraries(vtu_screens  PUBLIC vtu_drivers vtu_modes vtu_ui)
target_link_libraries(vtu_control  PUBLIC vtu_screens vtu_persist)
target_link_libraries(vtu_emu      PUBLIC vtu_platform)
target_link_libraries(vtu_harness  PUBLIC vtu_control vtu_emu)

# GoogleTest from Debian's source package, built for wasm here (Debian ships
# no wasm library of it); no threads in this build.
set(VTU_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest's source (Debian's googletest package)")
if(NOT EXISTS ${VTU_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's source is not at ${VTU_GTEST_SOURCE}: apt-get install googletest")
endif()
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VTU_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The tests run under Node with the real file system (NODERAWFS): the
# temporary folders and the sources' files are those of the host. The wasm
# is read and compiled at once from the file beside the script: the loader
# would otherwise fetch() it, and Node 20's fetch takes no file path.
function(vtu_web_tests folder)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*_test.cc)
  if(NOT tests)
    return()
  endif()
  add_executable(${folder}_tests ${tests} ${PROJECT_SOURCE_DIR}/tests/web/gtest_main.cc)
  target_link_libraries(${folder}_tests PRIVATE vtu_harness GTest::gtest GTest::gmock)
  target_compile_definitions(${folder}_tests PRIVATE VTU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                     VTU_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_options(${folder}_tests PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
                                              -sWASM_ASYNC_COMPILATION=0)
  gtest_discover_tests(${folder}_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS web-${folder})
endfunction()

foreach(folder base common control chip ui modes screens patterns drivers persist emu harness)
  vtu_web_tests(${folder})
endforeach()
