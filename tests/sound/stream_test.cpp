// Stream sounds on the headless machine, checked against the capture of the
// mixer's output: exact data, seamless loops, resumes, source sequences, and
// that the ring only ever holds what refill passes put there.
#include "sound_test_util.h"

#include <algorithm>

#include "engine/core/handle.h"
#include "engine/core/memory.h"

namespace {
using namespace sndtest;

class StreamTest : public SoundTest {
 protected:
  // A memory sound of the given frames turned into a stream sound.
  int StreamOf(const std::vector<int16_t>& frames, const std::string& name) {
    // Writes a 44100 Hz stereo 16-bit file, loads it as a memory sound and converts it in place;
    // if either step fails the result is -1.
    std::string path = WriteFile(name, WaveImage(44100, 2, 16, Bytes(frames)));
    int h = LoadSoundFile(path.c_str(), 1, -1);
    if (h == -1 || ConvertToStreamSound(h) != 0) return -1;
    return h;
  }
  // Frames from frame `from` of the capture.
  static std::vector<int16_t> Slice(const std::vector<int16_t>& s, long from, long frames) {
    // The end is clamped to the capture's length, so a short capture gives a short slice and the
    // caller's size or equality check fails instead of reading past the end; a negative start or
    // one past the end gives an empty slice.
    long end = std::min<long>(static_cast<long>(s.size() / 2), from + frames);
    if (from < 0 || from >= end) return {};
    return std::vector<int16_t>(s.begin() + from * 2, s.begin() + end * 2);
  }
};

TEST_F(StreamTest, LongMp3PlaysAsAStreamExactlyAndInLittleMemory) {
  std::vector<uint8_t> file = ReadFile(QV_LONG_MP3);
  ASSERT_GT(file.size(), 100000u) << "the build makes " << QV_LONG_MP3;
  const std::string capture = "sound_test_capture_long.wav";
  StartWithCapture(capture);
  // The file layer sets up its tables on the first open; measure after it.
  std::string warm = WriteFile("warm.wav", WaveImage(8000, 1, 8, std::vector<uint8_t>(80, 0x80)));
  DeleteSoundHandle(LoadSoundFile(warm.c_str(), 1, -1));
  // Baseline for the allocation total, taken after the warm-up so the file layer's tables do not
  // count against the stream.
  int64_t before = GetAllocTotalSize();
  int h = LoadSoundFile(QV_LONG_MP3, 1, -1);
  ASSERT_NE(h, -1);
  SoundRecord* r = GetSoundRecord(h);
  ASSERT_EQ(r->kind, SOUND_KIND_STREAM);
  EXPECT_GT(GetSoundTotalTime(h), 200000);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  int64_t peak = 0;
  int lastPosition = -1;
  bool positionMoves = true;
  // The loop stops after 230000 ms in 20 ms steps even if the sound never ends, and the check
  // below then fails.
  for (int ms = 0; IsSoundHandlePlaying(h) == 1 && ms < 230000; ms += 20) {
    ServiceSound();
    SleepMs(20);
    peak = std::max(peak, GetAllocTotalSize());
    // Once a second the position must have moved forward; a drop while still playing would mean a
    // rewind or a repeat.
    if (ms % 1000 == 0) {
      int p = GetSoundPosition(h);
      if (IsSoundHandlePlaying(h) == 1 && p <= lastPosition) positionMoves = false;
      lastPosition = p;
    }
  }
  EXPECT_EQ(IsSoundHandlePlaying(h), 0);
  EXPECT_TRUE(positionMoves);
  // Decoded, the sound is 35 MB; streamed, only the file image stays (the
  // decoder reads the frames where they lie, with no copy of its own).
  EXPECT_LE(peak - before, static_cast<int64_t>(file.size()) + (1 << 20));
  // Extra service time, so that anything played after the end, such as a repeat, reaches the
  // capture.
  Pump(300);

  // The reference: the same converter, decoding the whole file at once.
  StreamData st;
  // The whole image is decoded at once with the same converter, giving the exact samples the
  // stream should have produced.
  ASSERT_EQ(OpenMemStreamData(file.data(), static_cast<int>(file.size()), &st), 0);
  SoundConverter conv{};
  ASSERT_EQ(OpenSoundConverter(&conv, &st, 0, 2, 0), 0);
  PLAT_WAVEFORMATEX f{};
  void* pcm = nullptr;
  int pcmSize = 0;
  ASSERT_EQ(DecodeSoundToMemory(&conv, &f, &pcm, &pcmSize), 0);
  CloseSoundConverter(&conv);
  st.ops.Close(st.data);
  ASSERT_EQ(f.channels, 2);
  ASSERT_EQ(f.samplesPerSec, 44100u);
  std::vector<int16_t> ref(static_cast<const int16_t*>(pcm),
                           static_cast<const int16_t*>(pcm) + pcmSize / 2);
  QV_FREE(pcm);
  Stop();

  std::vector<int16_t> cap = ReadCapture(capture);
  // The capture begins with silence before the sound reaches the output, so the first audible
  // frames are lined up: if the reference is audible from frame 10 and the capture from frame 900,
  // capture frames from 890 onward are compared.
  long refStart = FirstSound(ref);
  long capStart = FirstSound(cap);
  ASSERT_GE(refStart, 0);
  ASSERT_GE(capStart, refStart);
  long offset = capStart - refStart;
  long frames = static_cast<long>(ref.size() / 2);
  std::vector<int16_t> heard = Slice(cap, offset, frames);
  // A capture that ended early gives a shorter slice and fails here.
  ASSERT_EQ(heard.size(), ref.size());
  long firstDiff = -1;
  for (size_t i = 0; i < ref.size(); ++i)
    if (heard[i] != ref[i]) {
      // i counts samples; halving it gives the frame of the first mismatch.
      firstDiff = static_cast<long>(i / 2);
      break;
    }
  EXPECT_EQ(firstDiff, -1) << "capture differs from the decoded data at frame " << firstDiff;
  // Nothing after the end: no repeat.
  EXPECT_EQ(FirstSound(cap, offset + frames), -1);
  std::remove(capture.c_str());
}

TEST_F(StreamTest, LoopIsSeamlessAndThePositionFallsBack) {
  const std::string capture = "sound_test_capture_loop.wav";
  StartWithCapture(capture);
  // 44541 frames.
  std::vector<int16_t> ramp = Ramp16(44100 + 441, 3);   // 1.01 s
  int h = StreamOf(ramp, "loop.wav");
  ASSERT_NE(h, -1);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_LOOP, 1), 0);
  int highest = 0;
  bool fellBack = false;
  for (int ms = 0; ms < 3500; ms += 10) {
    ServiceSound();
    SleepMs(10);
    int p = GetSoundPosition(h);
    // A position below the highest one seen means playback wrapped to the start of the loop.
    if (p < highest) fellBack = true;
    highest = std::max(highest, p);
  }
  EXPECT_TRUE(fellBack);
  // ramp.size() * 2 is the sound's length in bytes (4 bytes a frame), the highest the position may
  // reach.
  EXPECT_LE(highest, static_cast<int>(ramp.size() * 2));
  EXPECT_EQ(IsSoundHandlePlaying(h), 1);
  Stop();
  std::vector<int16_t> cap = ReadCapture(capture);
  long start = FirstSound(cap);
  ASSERT_GE(start, 0);
  long frames = static_cast<long>(ramp.size() / 2);
  // Three passes, back to back.
  std::vector<int16_t> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), ramp.begin(), ramp.end());
  // 3500 ms of service passes cover more than three 1.01 s passes, so three copies back to back
  // from the first audible frame show no gap or overlap at either seam.
  EXPECT_TRUE(Slice(cap, start, 3 * frames) == expected);
}

TEST_F(StreamTest, StopThenPlayFromTheSamePlaceContinues) {
  const std::string capture = "sound_test_capture_resume.wav";
  StartWithCapture(capture);
  std::vector<int16_t> ramp = Ramp16(88200, 5);   // 2 s
  int h = StreamOf(ramp, "resume.wav");
  ASSERT_NE(h, -1);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  Pump(700);
  ASSERT_EQ(StopSoundHandle(h), 0);
  // Stopping keeps the place; 300 ms later it is unchanged, and the next play with a last argument
  // of 0 starts from it.
  int stopped = GetSoundPosition(h);
  EXPECT_GT(stopped, 0);
  Pump(300);
  EXPECT_EQ(IsSoundHandlePlaying(h), 0);
  EXPECT_EQ(GetSoundPosition(h), stopped);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 0), 0);
  // Playing again while it plays, without the top-position flag, is refused.
  EXPECT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 0), -1);
  for (int ms = 0; IsSoundHandlePlaying(h) == 1 && ms < 5000; ms += 10) Pump(10);
  EXPECT_EQ(IsSoundHandlePlaying(h), 0);
  Pump(200);
  Stop();
  // Equality with the whole ramp means the resumed play neither repeated nor skipped frames around
  // the stop.
  EXPECT_TRUE(Audible(ReadCapture(capture)) == ramp);
}

TEST_F(StreamTest, DataEntersTheRingOnlyThroughRefills) {
  const std::string capture = "sound_test_capture_refill.wav";
  StartWithCapture(capture);
  std::vector<int16_t> ramp = Ramp16(44100 * 3, 7);
  int h = StreamOf(ramp, "refill.wav");
  ASSERT_NE(h, -1);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  // SleepMs lets time pass without ServiceSound, so no refill runs.
  SleepMs(1000);   // no service pass: the ring plays what priming put there
  Stop();
  std::vector<int16_t> cap = ReadCapture(capture);
  long start = FirstSound(cap);
  ASSERT_GE(start, 0);
  // 33075 frames: the capture must hold exactly the start of the ramp up to that point, then only
  // silence.
  const long primed = 44100 * 3 / 4;
  EXPECT_TRUE(Slice(cap, start, primed) ==
              std::vector<int16_t>(ramp.begin(), ramp.begin() + primed * 2));
  EXPECT_EQ(FirstSound(cap, start + primed), -1);
}

TEST_F(StreamTest, SourcesPlayInSequenceWithTheirCounts) {
  const std::string capture = "sound_test_capture_sources.wav";
  StartWithCapture(capture);
  std::vector<int16_t> a = Ramp16(5000, 11), b = Ramp16(7000, 13), c = Ramp16(3000, 17);
  std::vector<uint8_t> wa = WaveImage(44100, 2, 16, Bytes(a));
  std::vector<uint8_t> wb = WaveImage(44100, 2, 16, Bytes(b));
  std::vector<uint8_t> wc = WaveImage(44100, 2, 16, Bytes(c));
  std::vector<uint8_t> mono = WaveImage(44100, 1, 16, Bytes(Ramp16(1000)));
  SoundLoadSettings settings{CREATE_STREAM_MEMORY, 0, 2, 0};
  int h = CreateHandle(HTYPE_SOUND, -1);
  ASSERT_NE(h, -1);
  // The count of 2 makes this source play three times, as the expected sequence shows.
  ASSERT_EQ(AddStreamSoundMemory(&settings, wa.data(), static_cast<int>(wa.size()), 2, h,
                                 STREAM_SOURCE_MEMORY, -1, 0), 0);
  // The mono image is refused and leaves the sequence as it was.
  EXPECT_EQ(AddStreamSoundMemory(&settings, mono.data(), static_cast<int>(mono.size()), 0, h,
                                 STREAM_SOURCE_MEMORY, -1, 0), -1);
  ASSERT_EQ(AddStreamSoundMemory(&settings, wb.data(), static_cast<int>(wb.size()), 0, h,
                                 STREAM_SOURCE_DECODED, -1, 0), 0);
  ASSERT_EQ(AddStreamSoundMemory(&settings, wc.data(), static_cast<int>(wc.size()), 0, h,
                                 STREAM_SOURCE_MEMORY, -1, 0), 0);
  // A further add of the same image is refused as well.
  EXPECT_EQ(AddStreamSoundMemory(&settings, wc.data(), static_cast<int>(wc.size()), 0, h,
                                 STREAM_SOURCE_MEMORY, -1, 0), -1);
  // 5000 + 7000 + 3000: the total counts each source once, not its repeats.
  EXPECT_EQ(GetSoundTotalSamples(h), 15000);
  // Positions can only be set on a single-source stream.
  EXPECT_EQ(SetSoundPosition(0, h), -1);
  ASSERT_EQ(PrimeStreamSound(h), 0);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  for (int ms = 0; IsSoundHandlePlaying(h) == 1 && ms < 5000; ms += 10) Pump(10);
  Pump(100);
  Stop();
  std::vector<int16_t> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), a.begin(), a.end());
  expected.insert(expected.end(), b.begin(), b.end());
  expected.insert(expected.end(), c.begin(), c.end());
  EXPECT_TRUE(Audible(ReadCapture(capture)) == expected);
}

// With the streaming create type a sound reads its file while it plays; the
// file belongs to the sound and closes with it.
TEST_F(StreamTest, FileStreamsReadTheirFileWhilePlaying) {
  const std::string capture = "sound_test_capture_file.wav";
  StartWithCapture(capture);
  std::vector<int16_t> ramp = Ramp16(60000, 37);
  std::string path = WriteFile("filestream.wav", WaveImage(44100, 2, 16, Bytes(ramp)));
  DeleteSoundHandle(LoadSoundFile(path.c_str(), 1, -1));   // first open sets up the file layer
  int live = GetAllocCount();
  // The default create type changes only for this load and is restored at once, so later loads are
  // decoded again.
  SoundDefaults.createType = CREATE_STREAM_FILE;
  int h = LoadSoundFile(path.c_str(), 1, -1);
  SoundDefaults.createType = CREATE_DECODED;
  ASSERT_NE(h, -1);
  SoundRecord* r = GetSoundRecord(h);
  EXPECT_EQ(r->kind, SOUND_KIND_STREAM);
  EXPECT_EQ(r->stream.sources[0].kind, STREAM_SOURCE_FILE);
  // The stream owns its file, so deleting the sound closes it.
  EXPECT_EQ(r->stream.streamOwned[0], 1);
  EXPECT_EQ(LoadSoundFile("sound_test_no_such_stream.wav", 1, -1), -1);
  ASSERT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), 0);
  for (int ms = 0; IsSoundHandlePlaying(h) == 1 && ms < 5000; ms += 10) Pump(10);
  Pump(100);
  ASSERT_EQ(DeleteSoundHandle(h), 0);
  // Back to the count taken before the load: deleting the sound freed the stream's buffers and its
  // file.
  EXPECT_EQ(GetAllocCount(), live);
  Stop();
  EXPECT_TRUE(Audible(ReadCapture(capture)) == ramp);
}

TEST_F(StreamTest, SharedBufferGoesToTheLastPlayer) {
  Start();
  std::vector<uint8_t> wa = WaveImage(44100, 2, 16, Bytes(Ramp16(44100 * 2, 1)));
  SoundLoadSettings settings{CREATE_STREAM_MEMORY, 0, 2, 0};
  int master = CreateHandle(HTYPE_SOUND, -1);
  ASSERT_EQ(AddStreamSoundMemory(&settings, wa.data(), static_cast<int>(wa.size()), 0, master,
                                 STREAM_SOURCE_MEMORY, -1, 0), 0);
  int sharer = CreateHandle(HTYPE_SOUND, -1);
  ASSERT_EQ(AddStreamSoundMemory(&settings, wa.data(), static_cast<int>(wa.size()), 0, sharer,
                                 STREAM_SOURCE_MEMORY, master, 0), 0);
  EXPECT_EQ(GetSoundRecord(sharer)->stream.master, master);
  EXPECT_EQ(GetSoundRecord(master)->stream.users, 1);
  ASSERT_EQ(PlaySoundHandle(master, PLAY_LOOP, 1), 0);
  Pump(200);
  EXPECT_EQ(IsSoundHandlePlaying(master), 1);
  // Starting the sharer takes the shared buffer from the master, which stops.
  ASSERT_EQ(PlaySoundHandle(sharer, PLAY_BACKGROUND, 1), 0);
  EXPECT_EQ(IsSoundHandlePlaying(master), 0);
  EXPECT_EQ(IsSoundHandlePlaying(sharer), 1);
  Pump(200);
  // The master goes first but its record waits for the sharer.
  ASSERT_EQ(DeleteSoundHandle(master), 0);
  // The master's record outlives its handle while a sharer uses it; deleting the last user frees
  // both.
  EXPECT_NE(GetSoundRecord(master), nullptr);
  EXPECT_EQ(IsSoundHandlePlaying(sharer), 1);
  ASSERT_EQ(DeleteSoundHandle(sharer), 0);
  EXPECT_EQ(GetSoundRecord(master), nullptr);
  EXPECT_EQ(GetHandleCount(HTYPE_SOUND), 0);
}

TEST_F(StreamTest, TwoRunsCaptureTheSameBytes) {
  std::vector<uint8_t> runs[2];
  for (int run = 0; run < 2; ++run) {
    // Each run captures to its own file and repeats every step that feeds the mixer.
    const std::string capture = "sound_test_capture_run" + std::to_string(run) + ".wav";
    StartWithCapture(capture);
    std::string shot = WriteFile("shot.wav", WaveImage(22050, 1, 8, std::vector<uint8_t>(5000, 0xA0)));
    int s = LoadSoundFile(shot.c_str(), 2, -1);
    int h = StreamOf(Ramp16(30000, 9), "det.wav");
    ASSERT_TRUE(s != -1 && h != -1);
    SetSoundPan(3000, h);
    SetSoundFrequency(30000, h);
    PlaySoundHandle(h, PLAY_LOOP, 1);
    for (int i = 0; i < 60; ++i) {
      // The memory sound starts at steps 0, 7 and so on up to 56: nine times in 60 steps of 16 ms,
      // with one service pass each.
      if (i % 7 == 0) PlaySoundHandle(s, PLAY_BACKGROUND, 1);
      Pump(16, 16);
    }
    Stop();
    runs[run] = ReadFile(capture);
  }
  // More than the 44-byte header plus half a second of 16-bit stereo, so the comparison is not
  // between two near-empty files.
  EXPECT_GT(runs[0].size(), 44u + 44100 * 4 / 2);
  EXPECT_TRUE(runs[0] == runs[1]);
}

TEST(RingBufferTest, WrapsGrowsAndPeeks) {
  RingBuffer ring{};
  uint8_t data[3000];
  for (int i = 0; i < 3000; ++i) data[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(RingBufferWrite(&ring, data, 600), 0);
  int capacity = ring.capacity;
  // 600 + 0 * 3 / 2 + 1000, with the ring empty before the write.
  EXPECT_EQ(capacity, 1600);   // n + length * 3 / 2 + 1000
  uint8_t out[3000];
  // 100 bytes stay held.
  ASSERT_EQ(RingBufferRead(&ring, out, 500, 0), 0);
  // This write wraps around the end of the block without growing it.
  ASSERT_EQ(RingBufferWrite(&ring, data + 600, 1400), 0);
  EXPECT_EQ(ring.capacity, capacity);
  // The 100 bytes left plus the 1400 written.
  EXPECT_EQ(RingBufferLength(&ring), 1500);
  // A last argument of 1 peeks: the bytes are copied out but stay held.
  ASSERT_EQ(RingBufferRead(&ring, out, 100, 1), 0);
  EXPECT_EQ(RingBufferLength(&ring), 1500);
  // Growing keeps the order of what is held.
  ASSERT_EQ(RingBufferWrite(&ring, data + 2000, 1000), 0);
  EXPECT_EQ(RingBufferLength(&ring), 2500);
  ASSERT_EQ(RingBufferRead(&ring, out, 2500, 0), 0);
  // The first 500 bytes were consumed and the peek took none, so what is held is data[500, 3000),
  // in order across both the wrap and the growth.
  EXPECT_TRUE(std::equal(out, out + 2500, data + 500));
  // Reading from an empty ring fails.
  EXPECT_EQ(RingBufferRead(&ring, out, 1, 0), -1);
  RingBufferClear(&ring);
  // Clear frees the block.
  EXPECT_EQ(ring.data, nullptr);
}

}  // namespace
