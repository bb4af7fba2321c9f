// What the host calls of Linux that the browser's C library lacks, read
// before every file of the browser's build.
#pragma once
#ifdef __cplusplus
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

/// The browser's file system exchanges no names: this fails with ENOSYS,
/// and the caller takes its plain rename.
inline int renameat2(int, const char*, int, const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}
#endif
