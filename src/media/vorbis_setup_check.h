// Screening of Ogg Vorbis data before it is decoded, against two kinds of
// damaged setup header that end the process inside the decoder with a
// division by zero:
// - headers the decoder cannot start on (a codebook whose code lengths make
//   no prefix code): the file reader retries at its next read and then
//   decodes with the cleared codebooks of its first attempt;
// - headers in which a residue's classification book or stage book, or a
//   type-0 floor's book, has zero dimensions: decoding divides by the
//   dimension, or steps through a vector by it without end.
// The screen reads the headers of every Vorbis stream in the data, starts a
// decoder on them and refuses the data when either holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelm {

// The setup (third) header packet of one stream: false when a residue or a
// type-0 floor uses a codebook of zero dimensions. A packet that ends early or breaks the
// layout passes: the decoder itself refuses it.
bool VorbisSetupDecodable(const uint8_t* packet, size_t size);

// Every Vorbis stream of Ogg data held in memory, or of a file (false also
// when the file cannot be read): false when a stream's setup header fails
// VorbisSetupDecodable or the decoder cannot be started on its headers.
bool VorbisImageDecodable(const uint8_t* data, size_t size);
bool VorbisFileDecodable(const std::string& path);

}  // namespace qelm
