// zlib's deflate and inflate in the browser's build: CompressionStream and
// DecompressionStream ("deflate" is the zlib format), awaited while the page
// goes on (the caller's stack waits through Asyncify).
#include <emscripten.h>

#include <array>
#include <cstdint>

#include "zlib.h"

namespace {

// The bytes at `from` through the browser's stream into `to`: their count,
// or -1 when they do not fit or the stream fails (bad data to inflate).
// clang-format off
EM_ASYNC_JS(int, browser_stream, (int compress, const uint8_t* from, size_t from_size, uint8_t* to, size_t to_size), {
  try {
    const input = HEAPU8.slice(from, from + from_size);
    const format = "deflate";
    const stream = new Blob([input]).stream().pipeThrough(
        compress ? new CompressionStream(format) : new DecompressionStream(format));
    const result = new Uint8Array(await new Response(stream).arrayBuffer());
    if (result.length > to_size) return -1;
    HEAPU8.set(result, to);
    return result.length;
  } catch (e) {
    return -1;
  }
});
// clang-format on

std::array<uint32_t, 256> crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

extern "C" {

int deflateInit2(z_stream* strm, int, int method, int, int, int) {
  if (!strm || method != Z_DEFLATED) return Z_STREAM_ERROR;
  strm->total_in = strm->total_out = 0;
  return Z_OK;
}

int deflate(z_stream* strm, int flush) {
  if (!strm || flush != Z_FINISH) return Z_STREAM_ERROR;
  const int n = browser_stream(1, strm->next_in, strm->avail_in, strm->next_out, strm->avail_out);
  if (n < 0) return Z_BUF_ERROR;
  strm->total_in += strm->avail_in;
  strm->next_in += strm->avail_in;
  strm->avail_in = 0;
  strm->total_out += static_cast<uLong>(n);
  strm->next_out += n;
  strm->avail_out -= static_cast<uInt>(n);
  return Z_STREAM_END;
}

int deflateEnd(z_stream*) { return Z_OK; }

// zlib's own bound, for stored blocks at worst, and the header and check.
uLong deflateBound(z_stream*, uLong source_len) { return compressBound(source_len); }

uLong compressBound(uLong source_len) {
  return source_len + (source_len >> 12) + (source_len >> 14) + (source_len >> 25) + 13 + 6;
}

int compress2(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len, int) {
  const int n = browser_stream(1, source, source_len, dest, *dest_len);
  if (n < 0) return Z_BUF_ERROR;
  *dest_len = static_cast<uLongf>(n);
  return Z_OK;
}

int uncompress(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len) {
  const int n = browser_stream(0, source, source_len, dest, *dest_len);
  if (n < 0) return Z_DATA_ERROR;
  *dest_len = static_cast<uLongf>(n);
  return Z_OK;
}

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  static const std::array<uint32_t, 256> table = crc_table();
  if (!buf) return 0;
  uint32_t c = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
  for (uInt i = 0; i < len; ++i) c = table[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // extern "C"
