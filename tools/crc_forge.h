// CRC-32 forging: choose four bytes of a range so that the range's CRC-32
// (zlib's, ISO-HDLC) becomes a given value.
#pragma once

#include <cstddef>
#include <cstdint>

// Overwrites bytes[offset .. offset+4) so that the CRC-32 of the `length`
// bytes at `bytes` is `target`. Returns 0, or -1 when the four bytes do not
// lie inside the range.
int crc_forge(uint8_t* bytes, size_t length, size_t offset, uint32_t target);
