# Fails when an include runs up the layers. Run by CTest as "layering":
#   cmake -DSRC=<src folder> -P check_layering.cmake
#
# Beneath everything: base, the small helpers every layer may include; it
# includes nothing of the project's but itself.
#
# The program's own layers, bottom first. A file of a layer may include its
# own layer and the layers before it, never one after it, and never the
# emulator, the harness or the host. Tests (*_test.cc) run the whole program
# and may include anything.
set(program_layers platform common chip ui modes patterns persist drivers screens control)
# Outside the program: the emulator implements platform/ and knows nothing of
# the program; the harness runs the program on it; the host is on top.
# test_support/ holds what tests share and includes only base.
set(emu_may_include base platform emu test_support)
set(harness_may_include base ${program_layers} emu harness)

set(bad "")
function(check_folder folder allowed)
  file(GLOB_RECURSE files ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cc ${SRC}/${folder}/*.inc)
  foreach(f ${files})
    if(f MATCHES "_test\\.cc$")
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      if(NOT IS_DIRECTORY ${SRC}/${target})
        continue()  # an include relative to the file's own folder
      endif()
      list(FIND allowed ${target} at)
      if(at EQUAL -1)
        file(RELATIVE_PATH rel ${SRC} ${f})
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
check_folder(test_support "base;test_support")

if(bad)
  message(FATAL_ERROR "layering broken:\n${bad}")
endif()
