// The file of a recording: FFmpeg's muxer writing into the recorder's output file, with the
// picture's encoder and stream and, but for GIF, the sound's.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "host/picture/video_picture.h"
#include "host/video_encoder.h"
#include "host/video_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace host {

// The encoders a format is written with: the picture's, and the sound's (nullptr for none).
const char* video_codec_name(VideoFormat format);
const char* audio_codec_name(VideoFormat format);
// The time base of a format's picture timestamps.
AVRational video_time_base(VideoFormat format);

class Muxer {
 public:
  Muxer() = default;
  ~Muxer();
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;

  // Sets up the encoders and writes the file's header into `out`; `rate` is the frame rate the
  // file gives as its own.
  bool open(const VideoSettings& settings, VideoSize size, const VideoOutput& out, FrameRate rate,
            std::string& error);
  // What the picture's encoder takes, once open.
  AVPixelFormat picture_format() const { return picture_format_; }
  PictureKind picture_kind() const { return picture_kind_; }
  // Sample frames of sound in each of the sound encoder's frames (the last may be shorter).
  int sound_frame_size() const { return audio_.ctx ? audio_.ctx->frame_size : 0; }

  // On the encoding thread. A picture with its timestamp, shown for `duration` of them.
  bool write_picture(AVFrame* picture, int64_t duration, std::string& error);
  // Interleaved 16-bit stereo sample frames from sample frame `pts` of the video on.
  bool write_sound(std::span<const int16_t> samples, int64_t pts, std::string& error);
  // The encoders' last output and the file's index.
  bool complete(std::string& error);

 private:
  // An encoder and the stream its packets go into.
  struct Stream {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
  };
  // Where the muxer writes: the output file, from the offset at which the output begins in it.
  struct Sink {
    std::FILE* file = nullptr;
    long start = 0;
  };
  static int write_to_file(void* opaque, uint8_t* data, int size);
  static int64_t seek_in_file(void* opaque, int64_t offset, int whence);
  struct Reader;
  static int open_for_reading(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                              AVDictionary** options);
  static void close_reading(AVFormatContext* s, AVIOContext* pb);
  static int read_from_file(void* opaque, uint8_t* data, int size);
  static int64_t seek_in_reader(void* opaque, int64_t offset, int whence);

  bool open_video(const VideoSettings& settings, VideoSize size, std::string& error);
  bool open_audio(const VideoSettings& settings, std::string& error);
  bool add_stream(Stream& s, std::string& error);
  bool open_file(const VideoSettings& settings, const VideoOutput& out, std::string& error);
  // Sends a picture or sound (nullptr: the end) to its encoder and writes what comes out.
  bool encode(Stream& s, AVFrame* f, std::string& error);

  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  Sink sink_;
  AVRational nominal_{0, 1};  // the file's own frame rate
  Stream video_, audio_;
  AVPixelFormat picture_format_ = AV_PIX_FMT_NONE;
  PictureKind picture_kind_ = PictureKind::kIndexed;
  std::map<int64_t, int64_t> durations_;  // of the pictures in the encoder, by timestamp
  SwrContext* resampler_ = nullptr;       // AAC's sample format from the machine's
  AVPacket* packet_ = nullptr;
};

}  // namespace host
