// Linux's file system ioctls, as far as the host asks for them, in the
// browser's build: the browser's file system answers none of them (ENOTTY),
// and the caller takes its plain way.
#pragma once

#ifndef FICLONE
#define FICLONE 0x40049409  // _IOW(0x94, 9, int): share the blocks of another file
#endif
