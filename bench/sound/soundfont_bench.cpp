// What a MIDI load pays for its soundfont: opening the media step over a
// short MIDI file reads the whole General MIDI soundfont before the first
// sample. Arg 0: TimGM6mb.sf2 (6 MB), 1: FluidR3_GM.sf2 (148 MB).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/codec.h"
#include "tests/sounddec/midi_fixture.h"

namespace {

const char* const kFonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                              "/usr/share/sounds/sf2/FluidR3_GM.sf2"};

void BM_MidiOpenWithSoundFont(benchmark::State& state) {
  const char* font = kFonts[state.range(0)];
  if (access(font, R_OK) != 0) {
    state.SkipWithError("soundfont not installed");
    return;
  }
  MediaSetSoundFonts(font);
  std::vector<uint8_t> midi = midifix::SmallMidiFile();
  for (auto _ : state) {
    MediaDecoder* d = nullptr;
    PLAT_WAVEFORMATEX wf{};
    if (MediaOpen(&d, midi.data(), static_cast<int>(midi.size()), &wf, nullptr) != 0) {
      state.SkipWithError("the MIDI file did not open");
      break;
    }
    MediaClose(d);
  }
  MediaSetSoundFonts(nullptr);
}
BENCHMARK(BM_MidiOpenWithSoundFont)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

