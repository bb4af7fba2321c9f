# Fails when an include runs up the layers. Run by CTest as "layering":
#   cmake -DSRC=<src folder> -P check_layering.cmake
#
# A unit is a folder of src/ (base, chip, emu, ...) or, in host/, one of its
# folders (host/core, host/term, ...). An include names the unit of the
# file it includes by its first folder, or its first two for host/.
#
# Beneath everything: base, the small helpers every unit may include; it
# includes nothing of the project's but itself.
#
# The program's own layers, bottom first. A file of a layer may include its
# own layer and the layers before it, never one after it, and never the
# emulator, the harness or the host.
set(program_layers platform common chip ui modes patterns persist drivers screens control)
# Outside the program: the emulator implements platform/ and knows nothing of
# the program; the harness runs the program on it and is the host's door
# into it; the host is on top, each of its folders on the ones named here.
set(emu_may_include base platform emu)
set(harness_may_include base ${program_layers} emu harness)
set(host_core_may_include base emu host/core)
set(host_machine_may_include ${host_core_may_include} host/machine)
set(host_screen_may_include ${host_core_may_include} host/screen)
set(host_outputs_may_include ${host_machine_may_include} host/screen host/outputs)
# The display back ends, each on the shared screen pipeline; neither
# includes the other.
set(host_term_may_include ${host_outputs_may_include} host/term)
set(host_window_may_include ${host_outputs_may_include} host/window)
# The host reaches the program only through the harness (its door is
# harness/program_view.h): no host folder includes a program layer.
set(host_cli_may_include base emu harness host/core host/machine host/outputs host/screen host/term host/window
    host/cli)
# The browser's build: the page's canvas is its window (it makes what
# host/window/window_display.h declares), and its main runs the command line.
set(host_web_may_include ${host_outputs_may_include} host/window host/cli host/web)
#
# Test code is a *_test.cc file or anything in a testing/ folder; it may
# include anything, test_support/ (what all tests share) among it. No other
# file includes test code, and test_support/ includes only base and itself.

set(bad "")
function(check_folder folder allowed)
  file(GLOB_RECURSE files ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cc ${SRC}/${folder}/*.inc)
  foreach(f ${files})
    if(f MATCHES "_test\\.cc$" OR f MATCHES "/testing/")
      continue()
    endif()
    file(RELATIVE_PATH rel ${SRC} ${f})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      string(REGEX REPLACE "^([a-z_]+)/.*" "\\1" target "${path}")
      if(NOT IS_DIRECTORY ${SRC}/${target})
        continue()  # an include relative to the file's own folder
      endif()
      if(target STREQUAL "host" AND path MATCHES "^host/[a-z_]+/")
        string(REGEX REPLACE "^(host/[a-z_]+)/.*" "\\1" target "${path}")
      endif()
      if(path MATCHES "/testing/" OR target STREQUAL "test_support" AND NOT folder STREQUAL "test_support")
        set(bad "${bad}${rel}: ${line} (test code, which only tests may include)\n")
        continue()
      endif()
      list(FIND allowed ${target} at)
      if(at EQUAL -1)
        set(bad "${bad}${rel}: ${line} (${folder} may include only: ${allowed})\n")
      endif()
    endforeach()
  endforeach()
  set(bad "${bad}" PARENT_SCOPE)
endfunction()

check_folder(base base)
set(below base)
foreach(layer ${program_layers})
  list(APPEND below ${layer})
  check_folder(${layer} "${below}")
endforeach()
check_folder(emu "${emu_may_include}")
check_folder(harness "${harness_may_include}")
foreach(unit core machine outputs screen term window cli web)
  check_folder(host/${unit} "${host_${unit}_may_include}")
endforeach()
check_folder(test_support "base;test_support")

if(bad)
  message(FATAL_ERROR "layering broken:\n${bad}")
endif()
