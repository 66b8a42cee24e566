// Screening of Ogg Vorbis data before it is decoded, against damaged
// headers that end or hang the process inside the decoder:
// - setup headers in which a residue's classification book or stage book,
//   or a type-0 floor's book, has zero dimensions: decoding an audio packet
//   divides by the dimension or steps through a vector by it without end;
//   a book with values of lookup type 1 and zero dimensions makes the
//   decoder's start-up search for its value count endless;
// - headers the decoder cannot start on (a codebook whose code lengths make
//   no prefix code): the file reader retries at its next read and then
//   decodes with the codebooks its first attempt left cleared, dividing by
//   their zero dimensions.
// The first kind is read from the data before it is opened, the second is
// tried on the open file before anything is decoded.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelm {

// One setup (third) header packet: false when it names a book of zero
// dimensions where the decoder divides or steps by it. A packet that ends
// early or breaks the layout passes: the decoder itself refuses it.
bool VorbisSetupDecodable(const uint8_t* packet, size_t size);

// Every setup header packet of Ogg data held in memory, or of a file (false
// also when the file cannot be read).
bool VorbisImageDecodable(const uint8_t* data, size_t size);
bool VorbisFileDecodable(const std::string& path);

// Starts a decoder on the headers of every link of an open file and ends it
// again; false when one does not start. The file's decoding then reuses the
// codebooks built here.
bool VorbisDecoderStarts(OggVorbis_File& file);

}  // namespace qelm
