// The media-framework step (files made by sox / ffmpeg / fluidsynth at test
// time and compared with those tools' own decodes), PLAT_WAVE_FORMAT_EXTENSIBLE,
// MP3 junk and MPEG-2.5, and damaged inputs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/sound/decode/decode_internal.h"
#include "engine/sound/decode/mp3scan.h"
#include "midi_fixture.h"
#include "platform/codecs/media_internal.h"
#include "sounddec_util.h"

namespace {

namespace fs = std::filesystem;

bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A private folder for the files one test makes.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    path_ = fs::path(base && *base ? base : "/tmp") /
            ("qv_media_test_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

Bytes ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Largest difference between two 16-bit sample strings of the same length.
int MaxSampleDifference(const Bytes& a, const Bytes& b) {
  int worst = 0;
  for (size_t i = 0; i + 1 < a.size() && i + 1 < b.size(); i += 2) {
    int x = int16_t(a[i] | a[i + 1] << 8), y = int16_t(b[i] | b[i + 1] << 8);
    worst = std::max(worst, std::abs(x - y));
  }
  return worst;
}

// ---------------------------------------------------------------------------
// Formats only the media framework takes, against ffmpeg's own decode.
// Both decodes run the same library decoders, so lossy formats match too.

struct MediaCase {
  const char* name;
  const char* encode;   // ffmpeg output options
  const char* ext;
  int channels, rate;
};

TEST(MediaFramework, DecodesLikeFfmpeg) {
  if (!HaveTool("ffmpeg") || !HaveTool("sox")) GTEST_SKIP() << "needs ffmpeg and sox";
  const MediaCase cases[] = {
      {"flac", "-c:a flac", "flac", 2, 44100},
      {"opus", "-c:a libopus -b:a 64k", "opus", 2, 48000},
      {"aac", "-c:a aac -b:a 96k", "m4a", 2, 44100},
      {"alac", "-c:a alac", "m4a", 2, 44100},
      {"wma", "-c:a wmav2 -b:a 64k", "wma", 2, 44100},
      {"flac mono 22k", "-c:a flac -ac 1 -ar 22050", "flac", 1, 22050},
      {"flac 5.1", "-c:a flac -ac 6", "flac", 2, 44100},
  };
  TempDir dir;
  std::string src = dir / "src.wav";
  ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + src + " synth 0.7 sine 300-2000 sine 550 gain -6"));
  for (const MediaCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir / (std::string("a.") + c.ext), ref = dir / "ref.raw";
    ASSERT_TRUE(Shell("ffmpeg -y -i " + src + " " + c.encode + " " + file));
    ASSERT_TRUE(Shell("ffmpeg -y -i " + file + " -f s16le -c:a pcm_s16le -ac " +
                    std::to_string(c.channels) + " " + ref));
    MemConverter m(ReadAllBytes(file));
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.conv.method, CONVERT_DSHOW);
    PLAT_WAVEFORMATEX f{};
    Bytes pcm = m.DecodeAll(&f);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(int(f.samplesPerSec), c.rate);
    EXPECT_EQ(f.bitsPerSample, 16);
    Bytes want = ReadAllBytes(ref);
    ASSERT_EQ(pcm.size(), want.size());
    // Down-mixing goes through the resampler with its own rounding: one step.
    EXPECT_LE(MaxSampleDifference(pcm, want), std::string(c.name) == "flac 5.1" ? 1 : 0);
    // A seek lands on the same samples a whole decode has there.
    int frame = int(pcm.size() / f.blockAlign / 3);
    ASSERT_EQ(SeekSoundConverter(&m.conv, frame), 0);
    Bytes piece = m.Read(4096);
    EXPECT_EQ(FirstDifference(piece, Bytes(pcm.begin() + frame * f.blockAlign,
                                           pcm.begin() + frame * f.blockAlign + piece.size())),
              piece.size());
  }
}

TEST(MediaFramework, DamagedFilesAreRefusedOrCutShort) {
  if (!HaveTool("ffmpeg") || !HaveTool("sox")) GTEST_SKIP() << "needs ffmpeg and sox";
  TempDir dir;
  std::string src = dir / "src.wav";
  ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + src + " synth 0.5 sine 440"));
  const char* encodes[][2] = {{"-c:a flac", "flac"}, {"-c:a libopus", "opus"}, {"-c:a aac", "m4a"}};
  for (auto& e : encodes) {
    SCOPED_TRACE(e[1]);
    std::string file = dir / (std::string("a.") + e[1]);
    ASSERT_TRUE(Shell("ffmpeg -y -i " + src + " " + e[0] + " " + file));
    Bytes good = ReadAllBytes(file);
    MemConverter whole(good);
    ASSERT_TRUE(whole.ok());
    size_t full = whole.DecodeAll().size();
    // The header alone, or garbage over the header: refused.
    EXPECT_FALSE(MemConverter(Bytes(good.begin(), good.begin() + 40)).ok());
    Bytes smashed = good;
    for (size_t i = 0; i < 64 && i < smashed.size(); ++i) smashed[i] ^= 0xA5;
    EXPECT_FALSE(MemConverter(smashed).ok());
    // Damage inside the audio: refused, or never more than the file holds.
    for (int eighth = 2; eighth < 8; eighth += 2) {
      Bytes bad = good;
      size_t at = bad.size() * eighth / 8;
      for (size_t i = at; i < at + 48 && i < bad.size(); ++i) bad[i] = uint8_t(i * 37);
      MemConverter m(bad);
      if (m.ok()) {
        EXPECT_LE(m.DecodeAll().size(), full + 48000);
      }
      MemConverter cut(Bytes(good.begin(), good.begin() + at));
      if (cut.ok()) {
        EXPECT_LE(cut.DecodeAll().size(), full);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// MIDI through the synthesizer, against fluidsynth's own file render.

struct MidiFonts {
  MidiFonts() { MediaSetMidiEffects(0); }
  ~MidiFonts() {
    MediaSetSoundFonts(nullptr);
    MediaSetMidiEffects(1);
  }
};

TEST(MediaFramework, MidiRendersLikeFluidsynth) {
  const char* font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!HaveTool("fluidsynth") || access(font, R_OK) != 0) GTEST_SKIP() << "needs fluidsynth";
  MidiFonts fonts;
  MediaSetSoundFonts(font);
  TempDir dir;
  Bytes mid = midifix::SmallMidiFile();
  std::string path = dir / "tune.mid", ref = dir / "ref.raw";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(mid.data()), mid.size());
  ASSERT_TRUE(Shell("fluidsynth -ni -F " + ref + " -T raw -O float -r 44100 -R 0 -C 0 " + font +
                  " " + path));
  MemConverter m(mid);
  ASSERT_TRUE(m.ok());
  PLAT_WAVEFORMATEX f{};
  Bytes pcm = m.DecodeAll(&f);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.samplesPerSec, 44100u);
  Bytes raw = ReadAllBytes(ref);
  Bytes want(raw.size() / 2);
  for (size_t i = 0; i * 4 < raw.size(); ++i) {
    float v;
    std::memcpy(&v, raw.data() + 4 * i, 4);
    int16_t s = MidiSampleToPcm16(v);
    want[2 * i] = uint8_t(s & 0xFF);
    want[2 * i + 1] = uint8_t((s >> 8) & 0xFF);
  }
  EXPECT_EQ(pcm.size(), want.size());
  EXPECT_EQ(FirstDifference(pcm, want), std::min(pcm.size(), want.size()));
  EXPECT_GT(MaxSampleDifference(pcm, Bytes(pcm.size())), 1000);   // it is not silence
}

TEST(MediaFramework, BrokenMidiAndMissingSoundfontsAreRefused) {
  MidiFonts fonts;
  Bytes good = midifix::SmallMidiFile();
  Bytes shortHeader(good.begin(), good.begin() + 10);
  Bytes cutTrack(good.begin(), good.end() - 5);
  Bytes noTrack(good.begin(), good.begin() + 14);
  Bytes badLength = good;
  badLength[7] = 2;   // MThd shorter than its six bytes
  for (const Bytes* b : {&shortHeader, &cutTrack, &noTrack, &badLength}) {
    EXPECT_NE(CheckMidiImage(b->data(), int(b->size())), 0);
    EXPECT_FALSE(MemConverter(*b).ok());
  }
  EXPECT_EQ(CheckMidiImage(good.data(), int(good.size())), 0);
  MediaSetSoundFonts("/nonexistent/a.sf2:/nonexistent/b.sf2");
  EXPECT_FALSE(MemConverter(good).ok());
  MediaDecoder* d = nullptr;
  PLAT_WAVEFORMATEX f{};
  EXPECT_EQ(MediaOpen(&d, good.data(), int(good.size()), &f, nullptr), MEDIA_ERR_NO_SOUNDFONT);
}

// ---------------------------------------------------------------------------
// PLAT_WAVE_FORMAT_EXTENSIBLE.

Bytes ExtensibleFmt(uint16_t subTag, uint16_t ch, uint32_t rate, uint16_t bits, uint32_t mask) {
  Bytes f = FmtBody(0xFFFE, ch, rate, bits, 16);
  PutLe16(f, 22);
  PutLe16(f, bits);
  PutLe32(f, mask);
  PutLe16(f, subTag);
  const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  f.insert(f.end(), tail, tail + 14);
  return f;
}

int16_t SampleAt(const Bytes& pcm, size_t i) { return int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8); }

TEST(WaveExtensible, WideSamplesKeepTheirTopBitsAndFloatConverts) {
  // 24-bit stereo: 0x123456 -> 0x1234, -1 (0xFFFFFF) -> -1, 0x800000 -> -32768.
  Bytes d24 = {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F};
  MemConverter a(RiffWave([&] {
    Bytes c;
    PutChunk(c, "fmt ", ExtensibleFmt(1, 2, 48000, 24, 3));
    PutChunk(c, "data", d24);
    return c;
  }()));
  ASSERT_TRUE(a.ok());
  PLAT_WAVEFORMATEX f{};
  Bytes pa = a.DecodeAll(&f);
  EXPECT_EQ(f.formatTag, 1);
  EXPECT_EQ(f.bitsPerSample, 16);
  EXPECT_EQ(f.samplesPerSec, 48000u);
  ASSERT_EQ(pa.size(), 8u);
  EXPECT_EQ(SampleAt(pa, 0), 0x1234);
  EXPECT_EQ(SampleAt(pa, 1), -1);
  EXPECT_EQ(SampleAt(pa, 2), -32768);
  EXPECT_EQ(SampleAt(pa, 3), 32767);
  // 32-bit integer mono, and float mono through the float sub-format.
  Bytes d32 = {0x00, 0x00, 0xCD, 0xAB};
  Bytes c32;
  PutChunk(c32, "fmt ", ExtensibleFmt(1, 1, 8000, 32, 4));
  PutChunk(c32, "data", d32);
  MemConverter b(RiffWave(c32));
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(SampleAt(b.DecodeAll(), 0), int16_t(0xABCD));
  Bytes df;
  for (float v : {0.5f, -1.0f}) {
    uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    df.insert(df.end(), raw, raw + 4);
  }
  Bytes cf;
  PutChunk(cf, "fmt ", ExtensibleFmt(3, 1, 8000, 32, 4));
  PutChunk(cf, "data", df);
  MemConverter c(RiffWave(cf));
  ASSERT_TRUE(c.ok());
  Bytes pc = c.DecodeAll();
  EXPECT_EQ(SampleAt(pc, 0), 16384);
  EXPECT_EQ(SampleAt(pc, 1), -32768);
}

TEST(WaveExtensible, SurroundIsMixedDownToStereo) {
  // 5.1 at 16 bits: left channels to the left, right to the right, centre
  // to both at -3 dB, the low-frequency channel left out; each side scaled
  // so its weights sum to one (1 + 0.7071 + 1 for 5.1).
  const int16_t frame[6] = {10000, -10000, 8000, 30000, 6000, -6000};   // FL FR FC LFE BL BR
  Bytes d;
  for (int16_t s : frame) PutLe16(d, uint16_t(s));
  Bytes c;
  PutChunk(c, "fmt ", ExtensibleFmt(1, 6, 44100, 16, 0x3F));
  PutChunk(c, "data", d);
  MemConverter m(RiffWave(c));
  ASSERT_TRUE(m.ok());
  PLAT_WAVEFORMATEX f{};
  Bytes p = m.DecodeAll(&f);
  EXPECT_EQ(f.channels, 2);
  ASSERT_EQ(p.size(), 4u);
  double sum = 1 + 0.70710678 + 1;
  EXPECT_NEAR(SampleAt(p, 0), (10000 + 0.70710678 * 8000 + 6000) / sum, 1.0);
  EXPECT_NEAR(SampleAt(p, 1), (-10000 + 0.70710678 * 8000 - 6000) / sum, 1.0);
  // An unknown sub-format is not taken by the plain step.
  Bytes other;
  PutChunk(other, "fmt ", ExtensibleFmt(0x55, 2, 44100, 16, 3));
  PutChunk(other, "data", d);
  MemConverter refused(RiffWave(other), SKIP_WAVE_ACM | SKIP_DSHOW);
  EXPECT_FALSE(refused.ok());
}

TEST(WaveExtensible, SoxTwentyFourBitFilesMatchTheirTruncation) {
  if (!HaveTool("sox")) GTEST_SKIP() << "needs sox";
  TempDir dir;
  std::string w24 = dir / "a24.wav", raw = dir / "a24.raw";
  ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 24 " + w24 + " synth 0.2 sine 440 sine 660 gain -3"));
  ASSERT_TRUE(Shell("sox " + w24 + " -t raw -e signed-integer -b 24 -L " + raw));
  Bytes file = ReadAllBytes(w24), r = ReadAllBytes(raw);
  ASSERT_EQ(ReadLe16(file.data() + 20), 0xFFFE) << "sox writes 24-bit WAVE as extensible";
  MemConverter m(file);
  ASSERT_TRUE(m.ok());
  Bytes pcm = m.DecodeAll();
  ASSERT_EQ(pcm.size(), r.size() / 3 * 2);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    ASSERT_EQ(pcm[2 * i], r[3 * i + 1]) << i;
    ASSERT_EQ(pcm[2 * i + 1], r[3 * i + 2]) << i;
  }
}

// ---------------------------------------------------------------------------
// MP3: stray syncs after the first frame, MPEG-2.5.

TEST(Mp3Scan, StraySyncWordsAfterTheFirstFrameAreSkipped) {
  Bytes file = ReadFixture("cbr_tagged.mp3");
  Mp3ScanResult scan;
  ASSERT_EQ(ScanMp3Frames(file.data(), int(file.size()), &scan), 0);
  MemConverter clean(file);
  Bytes want = clean.DecodeAll();
  const Bytes strays[] = {
      {0xFF, 0xFB, 0xF0, 0x44},   // bit-rate index 15
      {0xFF, 0xF9, 0x90, 0x44},   // reserved layer
      {0xFF, 0xE3, 0x80, 0x44},   // a valid MPEG-2.5 header: not this stream
  };
  int second = scan.audioStart + scan.first.frameLength;
  for (const Bytes& stray : strays) {
    Bytes junk = file;
    junk.insert(junk.begin() + second, stray.begin(), stray.end());
    Mp3ScanResult r;
    ASSERT_EQ(ScanMp3Frames(junk.data(), int(junk.size()), &r), 0);
    EXPECT_EQ(r.frameCount, scan.frameCount);
    MemConverter m(junk);
    ASSERT_TRUE(m.ok());
    Bytes got = m.DecodeAll();
    EXPECT_EQ(got.size(), want.size());
  }
}

TEST(Mp3Scan, Mpeg25FilesDecode) {
  if (!HaveTool("ffmpeg") || !HaveTool("sox")) GTEST_SKIP() << "needs ffmpeg and sox";
  TempDir dir;
  for (int rate : {8000, 11025, 12000}) {
    SCOPED_TRACE(rate);
    std::string src = dir / "s.wav", mp3 = dir / "a.mp3";
    ASSERT_TRUE(Shell("sox -n -r " + std::to_string(rate) + " -c 1 -b 16 " + src +
                    " synth 0.5 sine 300"));
    ASSERT_TRUE(Shell("ffmpeg -y -i " + src + " -c:a libmp3lame -b:a 16k " + mp3));
    Bytes file = ReadAllBytes(mp3);
    Mp3ScanResult scan;
    ASSERT_EQ(ScanMp3Frames(file.data(), int(file.size()), &scan), 0);
    EXPECT_EQ(scan.first.version, 3);
    EXPECT_EQ(scan.first.sampleRate, rate);
    EXPECT_EQ(scan.first.samplesPerFrame, 576);
    MemConverter m(file, SKIP_DSHOW);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.conv.method, CONVERT_ACM);
    PLAT_WAVEFORMATEX f{};
    Bytes pcm = m.DecodeAll(&f);
    EXPECT_EQ(int(f.samplesPerSec), rate);
    EXPECT_EQ(int64_t(pcm.size()), scan.totalSamples * 2);
    EXPECT_GT(MaxSampleDifference(pcm, Bytes(pcm.size())), 1000);
  }
}


// ---------------------------------------------------------------------------
// Decoding as the converter reads, the length a MIDI score announces, and
// the output limit of one file.

bool HaveSmallSoundFont() { return access("/usr/share/sounds/sf2/TimGM6mb.sf2", R_OK) == 0; }

// 40 notes a half-beat apart, each released at once (`release`) or all left
// sounding; with a conductor track whose tempo is 250000 us a quarter, then
// 1000000 from the tenth quarter on: 12 seconds of score.
Bytes ConductedNotes(bool release) {
  std::vector<uint8_t> conductor, notes;
  midifix::Tempo(conductor, 0, 250000);
  midifix::Tempo(conductor, 960, 1000000);
  midifix::EndOfTrack(conductor);
  for (int i = 0; i < 40; ++i) {
    midifix::Var(notes, i ? 48 : 0);
    uint8_t key = uint8_t(60 + i % 12);
    notes.insert(notes.end(), {0x90, key, 100});
    if (release) notes.insert(notes.end(), {0x00, 0x80, key, 0});
  }
  midifix::EndOfTrack(notes);
  return midifix::MidiFile({conductor, notes});
}
Bytes HeldNotesMidi() { return ConductedNotes(false); }

// The scan's length against the synthesizer's own for scores that release
// their notes: tempo changes in any track, running status, a tempo of 0.
// Division by SMPTE frames the synthesizer does not play: announced as
// nothing, it renders next to nothing.
TEST(MediaFramework, MidiLengthIsAnnouncedBeforeRendering) {
  if (!HaveSmallSoundFont()) GTEST_SKIP() << "needs the small General MIDI soundfont";
  MidiFonts fonts;
  MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2");
  std::vector<uint8_t> zero;
  midifix::Tempo(zero, 0, 500000);
  zero.insert(zero.end(), {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});   // half a second
  midifix::Tempo(zero, 0, 0);
  zero.insert(zero.end(), {0x83, 0x60, 0x90, 62, 100, 0x00, 0x80, 62, 0});   // 480 ticks of no time
  midifix::EndOfTrack(zero);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"phrase", midifix::SmallMidiFile()},
      {"twenty seconds in running status", midifix::LongMidiFile(20)},
      {"conductor track", ConductedNotes(true)},
      {"tempo 0", midifix::MidiFile({zero})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int starts = MediaMidiSynthStarts();
    MemConverter m(c.file);
    ASSERT_TRUE(m.ok());
    int announced = GetSoundConverterSize(&m.conv);
    EXPECT_EQ(MediaMidiSynthStarts(), starts);   // opening renders nothing
    size_t rendered = m.DecodeAll().size();
    EXPECT_NEAR(double(announced), double(rendered), 0.25 * 176400);
    EXPECT_EQ(GetSoundConverterSize(&m.conv), int(rendered));   // exact once seen
  }
  MemConverter smpte(midifix::MidiFile({midifix::Phrase()}, 0xE728));
  ASSERT_TRUE(smpte.ok());
  EXPECT_EQ(GetSoundConverterSize(&smpte.conv), 0);
  EXPECT_LT(smpte.DecodeAll().size(), 4096u);
}

// The soundfont a closed file read serves the next file without being read
// again, and the next file renders exactly what the first did, with effects
// or without, also after a file closed with notes still sounding. Two files
// playing at once each have their own synthesizer: interleaved reads give
// each one's samples alone. A soundfont choice, made again even while a
// file plays, has the next file read it afresh.
TEST(MediaFramework, MidiSoundFontIsKeptBetweenFiles) {
  if (!HaveSmallSoundFont()) GTEST_SKIP() << "needs the small General MIDI soundfont";
  MidiFonts fonts;
  const Bytes tune = midifix::SmallMidiFile(), ringing = ConductedNotes(false);
  for (int effects : {0, 1}) {
    SCOPED_TRACE(effects ? "with effects" : "without effects");
    MediaSetMidiEffects(effects);
    MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2");
    int loads = MediaMidiSoundFontLoads();
    Bytes fresh = MemConverter(tune).DecodeAll();
    ASSERT_GT(fresh.size(), 0u);
    EXPECT_EQ(MediaMidiSoundFontLoads() - loads, 1);
    {
      MemConverter cut(ringing);   // closed a second in, its notes sounding
      ASSERT_TRUE(cut.ok());
      EXPECT_EQ(cut.Read(176400).size(), 176400u);
    }
    Bytes ringingAlone = MemConverter(ringing).DecodeAll();
    Bytes again = MemConverter(tune).DecodeAll();
    EXPECT_EQ(MediaMidiSoundFontLoads() - loads, 1);   // one synthesizer, read once
    EXPECT_EQ(again.size(), fresh.size());
    EXPECT_EQ(FirstDifference(again, fresh), fresh.size());

    // Both at once: the kept synthesizer and a second one.
    MemConverter a(tune), b(ringing);
    ASSERT_TRUE(a.ok() && b.ok());
    Bytes gotA, gotB;
    for (bool more = true; more;) {
      Bytes pa = a.Read(4410 * 4), pb = b.Read(3000 * 4);
      gotA.insert(gotA.end(), pa.begin(), pa.end());
      gotB.insert(gotB.end(), pb.begin(), pb.end());
      more = !pa.empty() || !pb.empty();
    }
    EXPECT_EQ(MediaMidiSoundFontLoads() - loads, 2);
    EXPECT_EQ(gotA.size(), fresh.size());
    EXPECT_EQ(FirstDifference(gotA, fresh), fresh.size());
    EXPECT_EQ(gotB.size(), ringingAlone.size());
    EXPECT_EQ(FirstDifference(gotB, ringingAlone), ringingAlone.size());
  }
  MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2");
  int loads = MediaMidiSoundFontLoads();
  {
    MemConverter playing(tune);
    ASSERT_TRUE(playing.ok());
    EXPECT_EQ(playing.Read(17640).size(), 17640u);
    MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2");   // while it holds the soundfont
    Bytes rest = playing.ReadAll(65536);
    rest.insert(rest.begin(), 17640, 0);
    EXPECT_EQ(rest.size(), MemConverter(tune).DecodeAll().size());
  }
  EXPECT_EQ(MediaMidiSoundFontLoads() - loads, 2);
  EXPECT_GT(MemConverter(tune).DecodeAll().size(), 0u);
  EXPECT_EQ(MediaMidiSoundFontLoads() - loads, 2);
  MediaFreeKeptSoundFont();
}

// Reads of odd sizes give the same samples as a whole decode, and seeks
// forward and back land on them too: the synthesizer's blocks do not show.
TEST(MediaFramework, MidiReadsAndSeeksCutTheRenderingAnywhere) {
  if (!HaveSmallSoundFont()) GTEST_SKIP() << "needs the small General MIDI soundfont";
  MidiFonts fonts;
  MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2");
  MemConverter m(midifix::SmallMidiFile());
  ASSERT_TRUE(m.ok());
  Bytes whole = m.DecodeAll();
  ASSERT_GT(whole.size(), 176400u);
  SeekSoundConverter(&m.conv, 0);
  EXPECT_EQ(FirstDifference(m.ReadAll(1003 * 4 + 2), whole), whole.size());
  for (int frame : {44100 + 17, 5, 3 * 44100 + 63, 1000}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(SeekSoundConverter(&m.conv, frame), 0);
    Bytes piece = m.Read(4096);
    ASSERT_EQ(piece.size(), 4096u);
    EXPECT_EQ(FirstDifference(piece, Bytes(whole.begin() + frame * 4,
                                           whole.begin() + frame * 4 + 4096)),
              piece.size());
  }
}

// Notes held to the end of the score ring on until they fade, well past
// the length the score announces: the output limit stops such a decode
// where it stands, and a bounded memory decode reports it as longer.
TEST(MediaFramework, OutputLimitStopsADecodeThatGoesOn) {
  if (!HaveSmallSoundFont()) GTEST_SKIP() << "needs the small General MIDI soundfont";
  MidiFonts fonts;
  MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2");
  Bytes held = HeldNotesMidi();
  MemConverter whole(held);
  ASSERT_TRUE(whole.ok());
  const int64_t announced = GetSoundConverterSize(&whole.conv);
  const Bytes pcm = whole.DecodeAll();
  ASSERT_GT(int64_t(pcm.size()), announced + 5 * 176400);
  const int64_t limit = announced + 176400;
  struct LimitScope {
    explicit LimitScope(int64_t bytes) { MediaSetOutputLimit(bytes); }
    ~LimitScope() { MediaSetOutputLimit(0); }
  };
  {
    LimitScope scope(limit);
    MemConverter m(held);
    ASSERT_TRUE(m.ok());
    Bytes got = m.ReadAll(10000);
    EXPECT_EQ(int64_t(got.size()), limit);
    EXPECT_EQ(FirstDifference(got, pcm), got.size());
    void* block = nullptr;
    int size = 0;
    EXPECT_EQ(DecodeSoundToMemory(&m.conv, nullptr, &block, &size), -1);
    // Announcing more than the limit refuses the file at once.
    LimitScope lower(announced - 4);
    EXPECT_FALSE(MemConverter(held).ok());
  }
  MemConverter n(held);
  void* block = nullptr;
  int size = 0;
  EXPECT_EQ(DecodeSoundToMemoryLimited(&n.conv, nullptr, &block, &size, limit), 1);
  ASSERT_EQ(DecodeSoundToMemoryLimited(&n.conv, nullptr, &block, &size, int64_t(pcm.size())), 0);
  EXPECT_EQ(size, int(pcm.size()));
  QV_FREE(block);
}
}  // namespace
