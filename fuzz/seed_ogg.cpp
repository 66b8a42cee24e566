// Ogg Vorbis seeds: short tones encoded with libvorbisenc.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "seed_writers.h"

namespace qelm::fuzz {

namespace {

void AppendPage(std::string& out, const ogg_page& page) {
  // The page points into memory owned by the Ogg stream, valid only until its next call, so both
  // parts are copied at once.
  out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

}  // namespace

std::string EncodeOggTone(int channels, int rate, int frames, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Settings the encoder refuses give an empty string.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "COMMENT", "seed");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x5EED);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  // Vorbis requires these three headers first and in this order. The flush that follows ends their
  // page, so that audio data begins on a fresh one.
  ogg_stream_packetin(&os, &codebooks);
  std::string out;
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) AppendPage(out, page);
  int written = 0;
  bool eos = false;
  while (!eos) {
    // For 1500 frames the turns take 1024, then 476, then 0.
    const int n = std::min(1024, frames - written);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = 0.5f * std::sin(static_cast<float>(written + i) * (0.05f + 0.03f * c));
      written += n;
    }
    // Writing zero frames tells the encoder that the input has ended. It then marks its last
    // packet with e_o_s, which is what stops the outer loop; without this call the loop would not
    // finish.
    vorbis_analysis_wrote(&vd, n > 0 ? n : 0);
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) AppendPage(out, page);
        if (packet.e_o_s) eos = true;
      }
    }
  }
  while (ogg_stream_flush(&os, &page)) AppendPage(out, page);
  // The block and the analysis state refer to the structures set up before them, so clearing runs
  // backwards and the info goes last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace qelm::fuzz
