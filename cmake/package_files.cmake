# Run by CPack on the staging directory before the package is built: what
# only the package holds, and the executables stripped as Debian strips them
# (no symbols, no .comment or .note sections).
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(doc "${root}/usr/share/doc/vtu")
file(MAKE_DIRECTORY "${doc}" "${root}/usr/share/lintian/overrides")
file(COPY_FILE "${CPACK_VTU_SOURCE_DIR}/packaging/changelog" "${doc}/changelog")
execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${CPACK_VTU_SOURCE_DIR}/packaging/lintian-overrides" "${root}/usr/share/lintian/overrides/vtu")
file(GLOB programs "${root}/usr/bin/*")
foreach(program ${programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# Files as a package installs them, whatever the umask of the build.
file(GLOB_RECURSE files "${root}/*")
foreach(f ${files})
  if(f MATCHES "/usr/bin/")
    file(CHMOD "${f}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${f}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
