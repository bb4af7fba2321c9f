# What `cmake --install` puts under the prefix: the two executables, their
# manual pages (gzipped, as Debian keeps them), the copyright file, and the
# completion for bash (one file installed under both command names), zsh
# (one file for both) and fish (one file each), in the directories where
# these shells look for completion that packages install. Libraries, tests, benchmarks and
# fuzzers stay in the build tree.
include(GNUInstallDirs)

install(TARGETS vtu vtu-pc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

find_program(VTU_GZIP gzip REQUIRED)
set(vtu_man_dir ${PROJECT_BINARY_DIR}/man)
set(vtu_man_pages)
foreach(page vtu.1 vtu-pc.1)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  add_custom_command(OUTPUT ${vtu_man_dir}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vtu_man_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${vtu_man_dir}/${page}
    COMMAND ${VTU_GZIP} -9nf ${vtu_man_dir}/${page}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND vtu_man_pages ${vtu_man_dir}/${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${vtu_man_pages})
install(FILES ${vtu_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(vtu_completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/completion/vtu.bash DESTINATION ${vtu_completions} RENAME vtu)
install(FILES ${PROJECT_SOURCE_DIR}/completion/vtu.bash DESTINATION ${vtu_completions} RENAME vtu-pc)
install(FILES ${PROJECT_SOURCE_DIR}/completion/_vtu DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/completion/vtu.fish ${PROJECT_SOURCE_DIR}/completion/vtu-pc.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
