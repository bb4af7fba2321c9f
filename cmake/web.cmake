# The browser's build (Emscripten, `cmake --preset web`): the emulated PC,
# the program, the harness and the host as WebAssembly. It makes the page
# (build/web/: index.html, the script and the wasm, plain static files), and
# runs the tests of the emulated PC, the program and the harness under Node
# and the page's own tests in Chromium, all through CTest.

# The program unwinds with C++ exceptions (the end of a run, a used-up key
# script): on in every object, the JavaScript-based kind, since wasm
# exceptions together with Asyncify crash Debian's binaryen.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# A wait for a key or on the clock sleeps: the stack unwinds to the browser,
# which runs its events, and comes back later (Asyncify).
add_link_options(-sASYNCIFY=1 -sALLOW_MEMORY_GROWTH=1)
# What Linux has and the browser's C library lacks (src/host/web/compat/).
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/src/host/web/compat/linux.h")
include_directories(SYSTEM ${PROJECT_SOURCE_DIR}/src/host/web/compat/include)

# emcc's JavaScript optimizer needs acorn, which Debian installs for its own
# Node (/usr/share/nodejs); a Node from elsewhere does not look there.
set(VTU_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where emcc's Node finds acorn")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${VTU_NODE_PATH}")

# The tests run under the Node on PATH. Debian's emcmake names it with a
# flag that Node 20 refuses (--experimental-wasm-threads): set here plainly.
find_program(VTU_NODE NAMES node nodejs REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VTU_NODE} CACHE FILEPATH "Runs the built tests" FORCE)

# No SDL2, libwebp or libchafa for the browser: the canvas is the window.
set(VTU_WITH_SDL2 OFF CACHE BOOL "" FORCE)
set(VTU_WITH_WEBP OFF CACHE BOOL "" FORCE)
set(VTU_WITH_CHAFA OFF CACHE BOOL "" FORCE)
set(VTU_BENCHMARKS OFF CACHE BOOL "" FORCE)

# GoogleTest from Debian's source package, built for wasm here (Debian ships
# no wasm library of it); no threads in this build.
set(VTU_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest's source (Debian's googletest package)")
if(NOT EXISTS ${VTU_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's source is not at ${VTU_GTEST_SOURCE}: apt-get install googletest")
endif()
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VTU_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# zlib on the browser's own compression streams, behind zlib's interface;
# threads are not used (the snapshot writer works in the caller).
add_library(vtu_web_zlib STATIC ${PROJECT_SOURCE_DIR}/src/host/web/compat/zlib_streams.cc)
target_include_directories(vtu_web_zlib SYSTEM PUBLIC ${PROJECT_SOURCE_DIR}/src/host/web/compat/zlib)
add_library(ZLIB::ZLIB ALIAS vtu_web_zlib)
add_library(Threads::Threads INTERFACE IMPORTED)
# The PNG writer needs zlib alone; libpng only decodes in the native tests.
add_library(PNG::PNG INTERFACE IMPORTED)

# The tests' main: a test that waits on the real clock unwinds main, and
# the status it returns then is lost, so the result leaves through exit().
# The tests use the host's real file system (NODERAWFS) and read the wasm
# beside the script at once (the loader's fetch() takes no file path).
add_library(vtu_web_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/web/gtest_main.cc)
target_link_libraries(vtu_web_test_main PUBLIC GTest::gmock)
set(VTU_TEST_MAIN vtu_web_test_main)
set(VTU_TEST_LINK_OPTIONS -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)

# vtu_web_window(): the library vtu_host_window of this build, the web
# display on the shared screen pipeline (src/host/web).
function(vtu_web_window)
  file(GLOB web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/host/web/*.cc)
  list(FILTER web_sources EXCLUDE REGEX "(_test|_main)\\.cc$")
  add_library(vtu_host_window STATIC ${web_sources})
  target_include_directories(vtu_host_window PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# vtu_web_page(): build/web/ (VTU_WEB_DIR): the page, its script and the
# wasm of vtu.
set(VTU_WEB_DIR "${PROJECT_SOURCE_DIR}/build/web" CACHE PATH "Where the page is built")
function(vtu_web_page)
  add_executable(vtu_page ${PROJECT_SOURCE_DIR}/src/host/web/web_main.cc)
  target_link_libraries(vtu_page PRIVATE vtu_host_cli)
  set(library ${PROJECT_SOURCE_DIR}/web/library_vtu.js)
  target_link_options(vtu_page PRIVATE -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1
                      "SHELL:-s EXPORTED_RUNTIME_METHODS=[callMain,FS]" "SHELL:--js-library ${library}")
  set_target_properties(vtu_page PROPERTIES OUTPUT_NAME vtu RUNTIME_OUTPUT_DIRECTORY ${VTU_WEB_DIR}
                                            LINK_DEPENDS ${library})
  file(GLOB page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.html ${PROJECT_SOURCE_DIR}/web/*.css
                                          ${PROJECT_SOURCE_DIR}/web/page/*.js)
  set(copies)
  foreach(file ${page_files})
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${VTU_WEB_DIR}/${name} COMMAND ${CMAKE_COMMAND} -E copy ${file} ${VTU_WEB_DIR}/${name}
                       DEPENDS ${file} VERBATIM)
    list(APPEND copies ${VTU_WEB_DIR}/${name})
  endforeach()
  add_custom_target(vtu_page_files ALL DEPENDS ${copies})
  add_dependencies(vtu_page vtu_page_files)
endfunction()

# vtu_web_tests(): the tests of the emulated PC, the program and the harness
# under Node, and the page's in Chromium (tests/web).
function(vtu_web_tests)
  vtu_core_tests()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/web ${CMAKE_BINARY_DIR}/tests/web)
  # The render timing of bench/web, as the native build has it (make web-bench).
  add_executable(vtu_render_time ${PROJECT_SOURCE_DIR}/bench/web/render_time.cc)
  target_link_libraries(vtu_render_time PRIVATE vtu_testing)
  target_link_options(vtu_render_time PRIVATE ${VTU_TEST_LINK_OPTIONS})
endfunction()
