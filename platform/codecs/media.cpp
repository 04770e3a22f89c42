// The media framework: any audio file FFmpeg's demuxers and decoders know
// (FLAC, Opus, AAC / M4A, WMA, ALAC, unusual WAVE ...) read from a file image
// in memory and delivered as 16-bit PCM at the file's own rate, mono or
// stereo (more channels are down-mixed by the resampler's standard matrix).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/codecs/loaded_library.h"
#include "platform/codecs/media_internal.h"

namespace {

// FFmpeg's entry points, opened at the first file that needs them.
#define QV_FFMPEG_CALLS(X) \
  X(avutil, av_log_set_level) \
  X(avutil, av_malloc) \
  X(avutil, av_free) \
  X(avutil, av_freep) \
  X(avutil, av_realloc) \
  X(avutil, av_dict_set) \
  X(avutil, av_dict_free) \
  X(avutil, av_channel_layout_default) \
  X(avutil, av_channel_layout_copy) \
  X(avutil, av_channel_layout_uninit) \
  X(avutil, av_rescale_q) \
  X(avutil, av_rescale) \
  X(avutil, av_frame_alloc) \
  X(avutil, av_frame_free) \
  X(avutil, av_frame_unref) \
  X(avformat, avio_alloc_context) \
  X(avformat, avio_context_free) \
  X(avformat, avformat_alloc_context) \
  X(avformat, avformat_open_input) \
  X(avformat, avformat_find_stream_info) \
  X(avformat, av_find_best_stream) \
  X(avformat, av_read_frame) \
  X(avformat, avformat_close_input) \
  X(avcodec, avcodec_find_decoder) \
  X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_open2) \
  X(avcodec, avcodec_receive_frame) \
  X(avcodec, avcodec_send_packet) \
  X(avcodec, avcodec_free_context) \
  X(avcodec, av_packet_alloc) \
  X(avcodec, av_packet_free) \
  X(avcodec, av_packet_unref) \
  X(swresample, swr_alloc_set_opts2) \
  X(swresample, swr_init) \
  X(swresample, swr_get_out_samples) \
  X(swresample, swr_convert) \
  X(swresample, swr_free)

// One pointer per entry point, each typed from the header's own declaration, so every call through
// it is checked against the headers' signatures.
struct FfmpegCalls {
#define QV_DECLARE(lib, name) decltype(&::name) name;
  QV_FFMPEG_CALLS(QV_DECLARE)
#undef QV_DECLARE
};

FfmpegCalls g_ffmpeg;

bool LoadFfmpeg() {
  // The static local runs the loading once, even with concurrent callers. Its result, failure
  // included, is kept, so a failed load is never retried.
  static const bool loaded = [] {
    // Names are built from the headers' major versions, so the library opened matches the
    // interface the pointers were typed against.
    void* avutil = OpenLoadedLibrary("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
    void* avcodec = OpenLoadedLibrary("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
    void* avformat = OpenLoadedLibrary("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    void* swresample = OpenLoadedLibrary("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR));
    bool ok = true;
// ResolveEntry comes before `&& ok` so every entry is still resolved after one fails. A single
// missing entry, or a missing library (null handle), makes the whole load fail.
#define QV_RESOLVE(lib, name) ok = ResolveEntry(lib, #name, g_ffmpeg.name) && ok;
    QV_FFMPEG_CALLS(QV_RESOLVE)
#undef QV_RESOLVE
    return ok;
  }();
  return loaded;
}

// Only reached once LoadFfmpeg has succeeded.
const FfmpegCalls& Ff() { return g_ffmpeg; }

// Containers that hold audio in the file itself. Playlist and network
// formats (HLS, concat, RTSP, ...) would open further files or URLs named by
// the file's content, so they are not on the list.
const char* const kAudioContainers =
    "wav,w64,flac,ogg,mp3,mov,mp4,m4a,3gp,3g2,mj2,asf,aiff,caf,matroska,webm,aac,ac3,eac3,"
    "dts,wv,ape,tta,au,voc,mpc,mpc8,amr,mp2,shn,tak,dsf,oma,xwma";

// The size of the staging buffer FFmpeg reads the memory image through.
constexpr int kIoBufferSize = 16384;

// Serves the file image to FFmpeg. SeekTo keeps position within 0..size.
struct MemoryReader {
  const uint8_t* bytes;
  int64_t size;
  int64_t position;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* r = static_cast<MemoryReader*>(opaque);
  int64_t left = r->size - r->position;
  // End of image is reported as AVERROR_EOF rather than 0.
  if (left <= 0) return AVERROR_EOF;
  int n = int(std::min<int64_t>(left, size));
  std::memcpy(buffer, r->bytes + r->position, n);
  r->position += n;
  return n;
}

int64_t SeekTo(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(opaque);
  // The force flag is dropped. AVSEEK_SIZE answers the image size, and any whence other than
  // current or end is treated as seeking from the start.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return r->size;
  int64_t base = whence == SEEK_CUR ? r->position : whence == SEEK_END ? r->size : 0;
  int64_t to = base + offset;
  // A target outside the image is refused with -1, and the position is left where it was.
  if (to < 0 || to > r->size) return -1;
  r->position = to;
  return to;
}

}  // namespace

// Holds either a MIDI renderer or the FFmpeg chain. It is value-initialised in MediaOpen, and
// MediaClose relies on unset members being null.
struct MediaDecoder {
  MidiRenderer* midi;    // a MIDI file: the synthesizer instead of FFmpeg
  MemoryReader reader;
  AVIOContext* io;
  AVFormatContext* format;
  AVCodecContext* codec;
  SwrContext* resampler;
  AVPacket* packet;
  AVFrame* frame;
  int stream;
  int channels;          // output: 1 or 2
  int rate;
  int draining;          // the demuxer has ended; the decoder is being flushed
  int finished;
  int64_t produced;      // bytes handed out
  // Copied from g_outputLimit at open, so a later change affects only files opened afterwards.
  int64_t limit;         // bytes this file may yield at most
  // This buffer only grows across frames; it is freed in MediaClose.
  uint8_t* pending;      // converted bytes not yet handed out
  int pendingSize, pendingOffset, pendingCapacity;
};

namespace {

std::atomic<int64_t> g_outputLimit{MEDIA_OUTPUT_LIMIT};

void Quiet() {
  // The library's own log goes to stderr; the engine reports failures itself.
  static std::once_flag once;
  // call_once silences the library once per process, however many files open.
  std::call_once(once, [] { Ff().av_log_set_level(AV_LOG_QUIET); });
}

int OpenDemuxer(MediaDecoder* d) {
  auto* buffer = static_cast<uint8_t*>(Ff().av_malloc(kIoBufferSize));
  if (!buffer) return MEDIA_ERR_NOMEM;
  // Write flag 0 makes the context read-only. Once it exists it holds the buffer, which MediaClose
  // frees through it.
  d->io = Ff().avio_alloc_context(buffer, kIoBufferSize, 0, &d->reader, ReadPacket, nullptr, SeekTo);
  if (!d->io) {
    Ff().av_free(buffer);
    return MEDIA_ERR_NOMEM;
  }
  d->format = Ff().avformat_alloc_context();
  // On this failure d->io is kept, and MediaClose frees it.
  if (!d->format) return MEDIA_ERR_NOMEM;
  d->format->pb = d->io;
  // Custom I/O marks the context as the caller's, so avformat_close_input leaves d->io for
  // MediaClose to free.
  d->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  // Probing is limited to the listed containers, and the empty protocol whitelist permits no
  // protocol.
  Ff().av_dict_set(&options, "format_whitelist", kAudioContainers, 0);
  Ff().av_dict_set(&options, "protocol_whitelist", "", 0);
  int rc = Ff().avformat_open_input(&d->format, nullptr, nullptr, &options);
  Ff().av_dict_free(&options);
  if (rc < 0) {
    // Reset so MediaClose does not free it a second time.
    d->format = nullptr;   // freed by the failed open
    return MEDIA_ERR_FORMAT;
  }
  if (Ff().avformat_find_stream_info(d->format, nullptr) < 0) return MEDIA_ERR_FORMAT;
  // A negative index means the file has no audio stream.
  d->stream = Ff().av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  return d->stream < 0 ? MEDIA_ERR_NO_AUDIO : MEDIA_OK;
}

int OpenDecoder(MediaDecoder* d) {
  AVCodecParameters* par = d->format->streams[d->stream]->codecpar;
  const AVCodec* codec = Ff().avcodec_find_decoder(par->codec_id);
  if (!codec) return MEDIA_ERR_CODEC;
  d->codec = Ff().avcodec_alloc_context3(codec);
  if (!d->codec) return MEDIA_ERR_NOMEM;
  if (Ff().avcodec_parameters_to_context(d->codec, par) < 0) return MEDIA_ERR_CODEC;
  d->codec->thread_count = 1;
  if (Ff().avcodec_open2(d->codec, codec, nullptr) < 0) return MEDIA_ERR_CODEC;
  int inChannels = d->codec->ch_layout.nb_channels;
  if (inChannels <= 0 || d->codec->sample_rate <= 0 || d->codec->sample_rate > 768000)
    return MEDIA_ERR_CODEC;
  // Mono stays mono; every other channel count is mixed to stereo.
  d->channels = inChannels == 1 ? 1 : 2;
  d->rate = d->codec->sample_rate;
  AVChannelLayout in{}, out{};
  // A layout with unspecified order is replaced by the default layout for its channel count, so
  // the resampler has a mapping to work from.
  if (d->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    Ff().av_channel_layout_default(&in, inChannels);
  else if (Ff().av_channel_layout_copy(&in, &d->codec->ch_layout) < 0)
    return MEDIA_ERR_NOMEM;
  Ff().av_channel_layout_default(&out, d->channels);
  // The input and output rates are equal, so only the sample format and channel layout change.
  int rc = Ff().swr_alloc_set_opts2(&d->resampler, &out, AV_SAMPLE_FMT_S16, d->rate, &in,
                               d->codec->sample_fmt, d->rate, 0, nullptr);
  Ff().av_channel_layout_uninit(&in);
  Ff().av_channel_layout_uninit(&out);
  if (rc < 0 || Ff().swr_init(d->resampler) < 0) return MEDIA_ERR_CODEC;
  d->packet = Ff().av_packet_alloc();
  d->frame = Ff().av_frame_alloc();
  return d->packet && d->frame ? MEDIA_OK : MEDIA_ERR_NOMEM;
}

// Converts the decoder's frame into the pending bytes.
int ConvertFrame(MediaDecoder* d) {
  // This is an upper bound that includes samples the resampler still holds. For example, 1152
  // input samples to stereo need 1152 * 2 * 2 = 4608 bytes.
  int frames = Ff().swr_get_out_samples(d->resampler, d->frame->nb_samples);
  if (frames < 0) return MEDIA_ERR_DECODE;
  int bytes = frames * d->channels * 2;
  if (bytes > d->pendingCapacity) {
    auto* grown = static_cast<uint8_t*>(Ff().av_realloc(d->pending, bytes));
    if (!grown) return MEDIA_ERR_NOMEM;
    d->pending = grown;
    d->pendingCapacity = bytes;
  }
  uint8_t* out[1] = {d->pending};
  int got = Ff().swr_convert(d->resampler, out, frames, const_cast<const uint8_t**>(d->frame->extended_data),
                        d->frame->nb_samples);
  if (got < 0) return MEDIA_ERR_DECODE;
  // Set from the frames actually written, which may be fewer than the bound or 0. DecodeMore skips
  // frames that yield nothing.
  d->pendingSize = got * d->channels * 2;
  d->pendingOffset = 0;
  return MEDIA_OK;
}

// Refills the pending bytes: MEDIA_OK with bytes, MEDIA_END, or an error.
int DecodeMore(MediaDecoder* d) {
  // Frames already decoded are taken first; only when the decoder asks for input is another packet
  // read.
  for (;;) {
    int rc = Ff().avcodec_receive_frame(d->codec, d->frame);
    if (rc == 0) {
      rc = ConvertFrame(d);
      Ff().av_frame_unref(d->frame);
      if (rc != MEDIA_OK) return rc;
      if (d->pendingSize > 0) return MEDIA_OK;
      continue;
    }
    if (rc == AVERROR_EOF) return MEDIA_END;
    if (rc != AVERROR(EAGAIN)) return MEDIA_ERR_DECODE;
    // Once flushing has begun, a request for input means the decoder holds nothing more.
    if (d->draining) return MEDIA_END;
    rc = Ff().av_read_frame(d->format, d->packet);
    if (rc < 0) {
      // The demuxer's end (or a cut-off file): flush what the decoder holds.
      d->draining = 1;
      // A null packet starts the decoder's flush. If that fails, it is treated as the end of the
      // stream.
      if (Ff().avcodec_send_packet(d->codec, nullptr) < 0) return MEDIA_END;
      continue;
    }
    // Packets of other streams are dropped. rc then still holds av_read_frame's non-negative
    // result, so the check below passes.
    if (d->packet->stream_index == d->stream) rc = Ff().avcodec_send_packet(d->codec, d->packet);
    Ff().av_packet_unref(d->packet);
    if (rc < 0 && rc != AVERROR(EAGAIN)) return MEDIA_ERR_DECODE;
  }
}

}  // namespace

int MediaOpen(MediaDecoder** out, const void* bytes, int size, PLAT_WAVEFORMATEX* format,
              int64_t* estimatedFrames) {
  *out = nullptr;
  if (!bytes || size <= 0) return MEDIA_ERR_FORMAT;
  // Value-initialisation nulls every pointer and zeroes every count that MediaClose and HasMore
  // test.
  auto* d = new (std::nothrow) MediaDecoder{};
  if (!d) return MEDIA_ERR_NOMEM;
  d->reader = {static_cast<const uint8_t*>(bytes), size, 0};
  d->limit = g_outputLimit.load();
  int rc;
  int64_t frames = 0;
  // MIDI is recognised by its header before FFmpeg, so MIDI files never load FFmpeg. They always
  // come out as 44100 Hz stereo.
  if (IsMidiImage(bytes, size)) {
    frames = MidiEstimateFrames(static_cast<const uint8_t*>(bytes), size);
    rc = frames < 0 ? MEDIA_ERR_FORMAT : MidiOpen(&d->midi, bytes, size);
    d->channels = 2;
    d->rate = 44100;
  } else if (!LoadFfmpeg()) {
    rc = MEDIA_ERR_CODEC;
  } else {
    Quiet();
    rc = OpenDemuxer(d);
    if (rc == MEDIA_OK) rc = OpenDecoder(d);
    if (rc == MEDIA_OK) {
      AVStream* s = d->format->streams[d->stream];
      // The stream duration is rescaled from its own time base to frames. For example, 10000 at
      // 1/1000 s and 48000 Hz gives 480000 frames. The container's duration, in AV_TIME_BASE
      // units, is the fallback.
      if (s->duration > 0)
        frames = Ff().av_rescale_q(s->duration, s->time_base, AVRational{1, d->rate});
      else if (d->format->duration > 0)
        frames = Ff().av_rescale(d->format->duration, d->rate, AV_TIME_BASE);
      if (frames < 0) frames = 0;
    }
    // A stream that decodes to nothing is no sound: find out before anyone
    // counts on it, keeping the first frame for the first read.
    if (rc == MEDIA_OK && frames <= d->limit / (d->channels * 2)) {
      rc = DecodeMore(d);
      if (rc == MEDIA_END) rc = MEDIA_ERR_NO_AUDIO;
    }
  }
  // This applies to MIDI estimates too.
  if (rc == MEDIA_OK && frames > d->limit / (d->channels * 2)) rc = MEDIA_ERR_TOO_LONG;
  if (rc != MEDIA_OK) {
    // MediaClose frees whatever the failed open had made so far.
    MediaClose(d);
    return rc;
  }
  std::memset(format, 0, sizeof *format);
  format->formatTag = PLAT_WAVE_FORMAT_PCM;
  format->channels = uint16_t(d->channels);
  format->samplesPerSec = uint32_t(d->rate);
  format->bitsPerSample = 16;
  format->blockAlign = uint16_t(d->channels * 2);
  // For example, 48000 Hz stereo gives 48000 * 4 = 192000 bytes per second.
  format->avgBytesPerSec = uint32_t(d->rate) * format->blockAlign;
  if (estimatedFrames) *estimatedFrames = frames;
  *out = d;
  return MEDIA_OK;
}

namespace {

// 1 when the decoder has output beyond what was handed out.
int HasMore(MediaDecoder* d) {
  // This decodes ahead when needed and keeps the output pending for the next read. An error
  // returns 0 without marking the decoder finished.
  if (d->midi) return MidiHasMore(d->midi);
  if (d->pendingOffset < d->pendingSize) return 1;
  if (d->finished) return 0;
  int rc = DecodeMore(d);
  if (rc == MEDIA_END) d->finished = 1;
  return rc == MEDIA_OK;
}

}  // namespace

int MediaRead(MediaDecoder* d, void* destination, int size) {
  if (!d || size < 0) return MEDIA_ERR_DECODE;
  int64_t room = d->limit - d->produced;
  // At the limit, a read returns 0 when nothing remains and CODEC-style TOO_LONG when more output
  // exists, so the caller can tell a clipped file apart. A zero-size read returns 0.
  if (room <= 0) return size > 0 && HasMore(d) ? MEDIA_ERR_TOO_LONG : 0;
  if (size > room) size = int(room);
  // The request is rounded down to whole frames. For example, a 10-byte request in stereo becomes
  // 8.
  size -= size % (d->channels * 2);
  if (d->midi) {
    // The renderer is always 16-bit stereo, which is 4 bytes per frame.
    int frames = MidiRead(d->midi, static_cast<int16_t*>(destination), size / 4);
    if (frames < 0) return frames;
    d->produced += frames * 4;
    return frames * 4;
  }
  auto* dst = static_cast<uint8_t*>(destination);
  int done = 0;
  while (done < size && !d->finished) {
    if (d->pendingOffset >= d->pendingSize) {
      int rc = DecodeMore(d);
      if (rc == MEDIA_END) {
        d->finished = 1;
        break;
      }
      if (rc != MEDIA_OK) return rc;
    }
    // Each pass copies what is left of the request or of the pending bytes, whichever is smaller.
    int n = std::min(size - done, d->pendingSize - d->pendingOffset);
    std::memcpy(dst + done, d->pending + d->pendingOffset, n);
    d->pendingOffset += n;
    done += n;
  }
  d->produced += done;
  return done;
}

int64_t MediaSetOutputLimit(int64_t bytes) {
  // A non-positive value restores the default. The previous limit is returned, and files already
  // open keep the limit they started with.
  return g_outputLimit.exchange(bytes > 0 ? bytes : MEDIA_OUTPUT_LIMIT);
}

void MediaClose(MediaDecoder* d) {
  if (!d) return;
  MidiClose(d->midi);
  // The FFmpeg frees are reached only when an FFmpeg member was set, so MIDI-only use and a failed
  // load never touch the unloaded entry points.
  if (d->io || d->format || d->codec || d->resampler || d->packet || d->frame || d->pending) {
    Ff().av_frame_free(&d->frame);
    Ff().av_packet_free(&d->packet);
    Ff().swr_free(&d->resampler);
    Ff().avcodec_free_context(&d->codec);
    Ff().avformat_close_input(&d->format);
    if (d->io) {
      // The buffer is freed through the context rather than the original pointer, since the
      // context may have replaced it.
      Ff().av_freep(&d->io->buffer);
      Ff().avio_context_free(&d->io);
    }
    Ff().av_free(d->pending);
  }
  delete d;
}
