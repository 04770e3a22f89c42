// The platform codec service on its own: format suggestions, whole-block
// conversion, header preparation, the G.711 expansions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/codec.h"
#include "platform/codecs/codec_internal.h"

namespace {

// Each case asks for a PCM form of the source. G.711 and 16-bit PCM come back as 16 bits and 8-bit
// PCM stays 8 bits. A 24-bit source or an unknown tag is unsupported, and zero channels, rate or
// block alignment is invalid.
TEST(CodecService, SuggestAndOpen) {
  struct Case {
    PLAT_WAVEFORMATEX src;
    int suggest;   // expected result
    int bits;
  } cases[] = {
      {{PLAT_WAVE_FORMAT_MULAW, 1, 8000, 8000, 1, 8, 0}, CODEC_OK, 16},
      {{PLAT_WAVE_FORMAT_ALAW, 2, 8000, 16000, 2, 8, 0}, CODEC_OK, 16},
      {{PLAT_WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0}, CODEC_OK, 16},
      {{PLAT_WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0}, CODEC_OK, 8},
      {{PLAT_WAVE_FORMAT_PCM, 1, 22050, 66150, 3, 24, 0}, CODEC_ERR_UNSUPPORTED, 0},
      {{0x1234, 1, 8000, 8000, 1, 8, 0}, CODEC_ERR_UNSUPPORTED, 0},
      {{PLAT_WAVE_FORMAT_MULAW, 0, 8000, 8000, 1, 8, 0}, CODEC_ERR_INVALID, 0},
      {{PLAT_WAVE_FORMAT_MULAW, 1, 0, 8000, 1, 8, 0}, CODEC_ERR_INVALID, 0},
      {{PLAT_WAVE_FORMAT_MULAW, 1, 8000, 8000, 0, 8, 0}, CODEC_ERR_INVALID, 0},
  };
  for (const Case& c : cases) {
    PLAT_WAVEFORMATEX dst{};
    dst.formatTag = PLAT_WAVE_FORMAT_PCM;
    // The suggestion flag keeps the PCM tag already set in dst, so only the remaining fields are
    // filled in.
    EXPECT_EQ(CodecFormatSuggest(&c.src, &dst, 18, CODEC_SUGGESTF_WFORMATTAG), c.suggest)
        << c.src.formatTag;
    if (c.suggest != CODEC_OK) continue;
    EXPECT_EQ(dst.bitsPerSample, c.bits);
    EXPECT_EQ(dst.channels, c.src.channels);
    // The second case gives 2 channels × 16 bits / 8 = 4 bytes per block.
    EXPECT_EQ(dst.blockAlign, c.src.channels * c.bits / 8);
    CodecStream* s = nullptr;
    ASSERT_EQ(CodecStreamOpen(&s, &c.src, &dst, CODEC_OPENF_NONREALTIME), CODEC_OK);
    CodecStreamClose(s);
    // A destination the codec cannot produce is refused.
    PLAT_WAVEFORMATEX other = dst;
    // A doubled rate means the codec would have to resample, which it cannot do, so the open must
    // fail.
    other.samplesPerSec *= 2;
    EXPECT_EQ(CodecStreamOpen(&s, &c.src, &other, 0), CODEC_ERR_UNSUPPORTED);
    // A refused open leaves the out pointer null, even though it last held the stream closed
    // above.
    EXPECT_EQ(s, nullptr);
  }
}

TEST(CodecService, ConvertsWholeBlocksOnly) {
  // IMA ADPCM mono, 36-byte blocks: 4 header bytes + 32 data bytes = 65 samples.
  struct {
    PLAT_WAVEFORMATEX wfx;
    uint16_t samplesPerBlock;
  } ima = {{PLAT_WAVE_FORMAT_IMA_ADPCM, 1, 8000, 4443, 36, 4, 2}, 65};
  PLAT_WAVEFORMATEX dst{};
  dst.formatTag = PLAT_WAVE_FORMAT_PCM;
  ASSERT_EQ(CodecFormatSuggest(&ima.wfx, &dst, 18, CODEC_SUGGESTF_WFORMATTAG), CODEC_OK);
  CodecStream* s = nullptr;
  ASSERT_EQ(CodecStreamOpen(&s, &ima.wfx, &dst, 0), CODEC_OK);
  uint32_t out = 0;
  // A 118-byte source holds three whole 36-byte blocks plus 10 spare bytes, so the size query
  // counts only the blocks: 3 × 65 samples × 2 bytes = 390.
  ASSERT_EQ(CodecStreamSize(s, 36 * 3 + 10, &out, CODEC_SIZEF_SOURCE), CODEC_OK);
  EXPECT_EQ(out, 3u * 65 * 2);
  std::vector<uint8_t> src(36 * 3 + 10, 0x77), pcm(65 * 2 * 4);
  // Only each block's 4-byte header is zeroed, so decoding starts from a known state while the
  // 0x77 data nibbles still produce output.
  for (int b = 0; b < 3; b++) std::memset(&src[b * 36], 0, 4);   // predictor 0, index 0
  struct Case {
    // Lengths are in bytes; the used counts are what CodecStreamConvert reports after converting
    // only whole blocks that fit both buffers, so a 35-byte source converts nothing.
    uint32_t srcLength, dstLength, srcUsed, dstUsed;
  } cases[] = {
      {36 * 3 + 10, 65 * 2 * 4, 36 * 3, 65 * 2 * 3},   // the partial block waits
      {35, 65 * 2 * 4, 0, 0},
      {36 * 3, 65 * 2 * 2 + 5, 36 * 2, 65 * 2 * 2},    // destination room limits
  };
  for (const Case& c : cases) {
    CodecStreamHeader h{};
    h.cbStruct = sizeof h;
    h.src = src.data();
    h.srcLength = c.srcLength;
    h.dst = pcm.data();
    h.dstLength = c.dstLength;
    // The header must be prepared before conversion; an unprepared header is refused before any
    // data is touched.
    EXPECT_EQ(CodecStreamConvert(s, &h, CODEC_CONVERTF_BLOCKALIGN), CODEC_ERR_UNPREPARED);
    ASSERT_EQ(CodecStreamPrepareHeader(s, &h, 0), CODEC_OK);
    ASSERT_EQ(CodecStreamConvert(s, &h, CODEC_CONVERTF_BLOCKALIGN), CODEC_OK);
    EXPECT_EQ(h.srcLengthUsed, c.srcUsed);
    EXPECT_EQ(h.dstLengthUsed, c.dstUsed);
    // Each case prepares and unprepares its own header, so the open stream is reused across cases.
    EXPECT_EQ(CodecStreamUnprepareHeader(s, &h, 0), CODEC_OK);
  }
  CodecStreamHeader bad{};
  bad.cbStruct = 84;   // a record of another size is refused
  EXPECT_EQ(CodecStreamPrepareHeader(s, &bad, 0), CODEC_ERR_INVALID);
  CodecStreamClose(s);
}

// The end points of both laws (the fixtures check every code sox uses).
TEST(CodecService, G711Expansion) {
  const std::pair<uint8_t, int16_t> mulaw[] = {
      {0xFF, 0}, {0x7F, 0}, {0x80, 32124}, {0x00, -32124}, {0xFE, 8}, {0x7E, -8}};
  const std::pair<uint8_t, int16_t> alaw[] = {
      {0xD5, 8}, {0x55, -8}, {0xAA, 32256}, {0x2A, -32256}, {0xD4, 24}, {0x54, -24}};
  for (auto [code, v] : mulaw) EXPECT_EQ(MulawToPcm16(code), v) << int(code);
  for (auto [code, v] : alaw) EXPECT_EQ(AlawToPcm16(code), v) << int(code);
}

}  // namespace
