// The native side of the browser build's comparison test: runs a program headless on an input
// script, as the runner does, and writes every displayed frame and the sound to stdout, so that
// the wasm module's run of the same script can be compared with it byte for byte.
//
//   vux_frame_dump intro|pattern SCRIPT MAX_FRAMES [silent]
//
// (silent: no sound is made, as when nobody listens; the records then hold none.)
//
// Little-endian records. A frame: u32 number, u16 width, u16 height, u8 text mode, u8 0,
// u16 DAC bands, u32 sound values; the indices, the DAC (768 bytes), the bands (each u32 end row
// and its DAC, when the DAC changed while the beam drew the frame), the sound (16-bit stereo
// values since the frame before). The end: u32 FFFFFFFFh, i32 the run's result, u32 sound
// values, the sound after the last frame.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/input.h"
#include "host/programs.h"
#include "host/script.h"
#include "pc/machine.h"

namespace {

void put(const void* data, size_t size) {
  std::fwrite(data, 1, size, stdout);
}
void put_u32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  put(b, 4);
}
void put_u16(uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  put(b, 2);
}
void put_samples(const std::vector<int16_t>& s) {
  for (int16_t v : s) put_u16(static_cast<uint16_t>(v));
}

class DumpSink : public pc::FrameSink {
 public:
  DumpSink(const host::Script& script, uint64_t max_frames)
      : script_(script), max_frames_(max_frames) {}

  bool wants_frame(uint64_t) override { return true; }

  void on_frame(pc::Machine& machine, const pc::Frame& f) override {
    samples.clear();
    machine.take_samples(samples);
    put_u32(static_cast<uint32_t>(f.number));
    put_u16(static_cast<uint16_t>(f.width));
    put_u16(static_cast<uint16_t>(f.height));
    const uint8_t flags[2] = {f.text_mode, 0};
    put(flags, 2);
    put_u16(static_cast<uint16_t>(f.dac_bands.size()));
    put_u32(static_cast<uint32_t>(samples.size()));
    put(f.pixels.data(), f.pixels.size());
    put(f.dac.data(), f.dac.size());
    for (const pc::Frame::DacBand& band : f.dac_bands) {
      put_u32(static_cast<uint32_t>(band.end_row));
      put(band.dac.data(), band.dac.size());
    }
    put_samples(samples);
    // The script's input for this frame, as the runner applies it.
    const auto& events = script_.events;
    while (next_ < events.size() && events[next_].frame <= f.number) {
      if (const host::Input* input = events[next_++].input()) host::apply(machine, *input);
    }
    if (f.number >= max_frames_) machine.power_off();
  }

  std::vector<int16_t> samples;

 private:
  const host::Script& script_;
  uint64_t max_frames_;
  size_t next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool silent = argc == 5 && std::string(argv[4]) == "silent";
  if (argc != 4 && !silent) {
    std::fprintf(stderr, "usage: vux_frame_dump intro|pattern SCRIPT MAX_FRAMES [silent]\n");
    return 2;
  }
  const host::ProgramInfo* program = host::program_named(argv[1]);
  if (!program) {
    std::fprintf(stderr, "vux_frame_dump: unknown program '%s'\n", argv[1]);
    return 2;
  }
  auto loaded = host::load_script(argv[2]);
  if (auto* e = std::get_if<host::ScriptError>(&loaded)) {
    std::fprintf(stderr, "vux_frame_dump: %s\n", e->message.c_str());
    return 2;
  }
  const host::Script script = std::move(std::get<host::Script>(loaded));
  // A headless run's machine: the clock at the epoch.
  pc::MachineConfig config;
  config.command = program->command;
  config.time_of_day = 0;
  config.sound_output = !silent;
  pc::Machine machine(config);
  DumpSink sink(script, std::stoull(argv[3]));
  const int result = machine.run(program->entry, &sink);
  sink.samples.clear();
  machine.take_samples(sink.samples);
  put_u32(0xFFFFFFFF);
  put_u32(static_cast<uint32_t>(result));
  put_u32(static_cast<uint32_t>(sink.samples.size()));
  put_samples(sink.samples);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
