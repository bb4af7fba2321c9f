// The part of zlib's interface the host uses, in the browser's build: the
// deflate format through the browser's own compression streams, CRC-32
// here. Debian has no zlib built for wasm.
#pragma once
#include <cstddef>

extern "C" {

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;
typedef uLong uLongf;

#define Z_OK 0
#define Z_STREAM_END 1
#define Z_STREAM_ERROR (-2)
#define Z_DATA_ERROR (-3)
#define Z_BUF_ERROR (-5)
#define Z_FINISH 4
#define Z_DEFLATED 8
#define Z_DEFAULT_STRATEGY 0

struct z_stream {
  Bytef* next_in;
  uInt avail_in;
  uLong total_in;
  Bytef* next_out;
  uInt avail_out;
  uLong total_out;
  const char* msg;
};

/// One whole input to one whole output: deflate() takes only Z_FINISH.
int deflateInit2(z_stream* strm, int level, int method, int window_bits, int mem_level, int strategy);
int deflate(z_stream* strm, int flush);
int deflateEnd(z_stream* strm);
uLong deflateBound(z_stream* strm, uLong source_len);

uLong compressBound(uLong source_len);
int compress2(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len, int level);
int uncompress(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len);

uLong crc32(uLong crc, const Bytef* buf, uInt len);

}  // extern "C"
