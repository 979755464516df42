// The video module's encoder: the time line of a recording on the caller's thread, the pictures
// drawn on a thread of their own, and the encoders and the muxer on another.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/ffmpeg/muxer.h"
#include "host/ffmpeg/pictures.h"
#include "host/picture/layout.h"
#include "host/task_thread.h"
#include "host/video_encoder.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

namespace host {

namespace {

constexpr int64_t kPsPerSecond = 1'000'000'000'000;

// How long a capture that begins in text mode waits for a graphics mode to take its frame rate.
constexpr int64_t kWaitForMode = 2 * kPsPerSecond;

// Frames waiting for the encoder before the machine is held back.
constexpr size_t kMaxQueuedFrames = 8;

// A frame as it goes to the drawing thread, with what changed of the view beside it.
struct Shown {
  pc::Frame frame;
  SidePicture side;
};

class FfmpegEncoder final : public VideoEncoder {
 public:
  ~FfmpegEncoder() override { stop(true); }

  bool check(const std::string& file_path, const VideoSettings& s, std::string& err) override {
    path_ = file_path;
    settings_ = s;
    size_ = s.size.width ? s.size : default_video_size(s.format, s.inside);
    if (const std::string why = video_size_problem(s.format, size_, s.inside); !why.empty()) {
      err = "cannot record '" + path_ + "': " + why;
      return false;
    }
    if (s.inside) {
      // The picture at the size asked for, the inside view beside it.
      layout_ = inside_video_layout(size_);
      size_ = {layout_->width, layout_->height};
    }
    for (const char* name : {video_codec_name(s.format), audio_codec_name(s.format)}) {
      if (name && !avcodec_find_encoder_by_name(name)) {
        err = "cannot record '" + path_ + "': FFmpeg has no " + name + " encoder";
        return false;
      }
    }
    if (audio_codec_name(s.format) && s.sample_rate == 0) {
      err = "cannot record '" + path_ + "': no sample rate for the sound";
      return false;
    }
    return true;
  }

  void begin(VideoOutput out) override { out_ = out; }

  void add_frame(const pc::Frame& frame, FrameRate rate, const SidePicture* side) override {
    ++frames_taken_;
    auto shown = std::make_shared<Shown>(Shown{frame, {}});
    if (layout_ && side) shown->side = *side;
    if (!threads_.drawing && !failed_) {
      // The file's own frame rate is that of the first graphics mode shown within its first
      // two seconds, or else of its first frame: a run begins at the DOS prompt, in text mode.
      held_.frames.push_back({std::move(shown), rate});
      if (frame.text_mode &&
          frame.start_ps - held_.frames.front().shown->frame.start_ps < kWaitForMode) {
        return;
      }
      start(rate);
      return;
    }
    take_frame(std::move(shown), rate);
  }

  void add_sound(std::span<const int16_t> samples, uint64_t first) override {
    if (samples.empty() || !audio_codec_name(settings_.format) || failed_) return;
    if (!timeline_.started) {
      // Before the first frame it is not known yet which of these belong to the video.
      held_.sound.emplace_back(first, std::vector<int16_t>(samples.begin(), samples.end()));
      return;
    }
    take_sound(samples, first);
  }

  uint64_t frames() const override { return frames_taken_; }
  bool failed() const override { return failed_; }

  bool finish(std::string& error) override {
    stop(false);
    const bool ok = !failed_;
    if (!ok) error = "cannot write '" + path_ + "': " + failure_;
    release();
    return ok;
  }

  void abandon() override {
    stop(true);
    release();
  }

 private:
  // ---- On the caller's thread: the time line.

  // Sets up the file with the frame rate `rate` and takes the frames and sound held back.
  void start(FrameRate rate) {
    std::string err;
    muxer_ = std::make_unique<Muxer>();
    pictures_ = std::make_unique<EncoderPictures>();
    if (!muxer_->open(settings_, size_, out_, rate, err) ||
        !pictures_->init(muxer_->picture_format(), muxer_->picture_kind(), size_,
                         layout_ ? &*layout_ : nullptr, err)) {
      fail(err);
      held_ = {};
      return;
    }
    threads_.drawing = std::make_unique<TaskThread>(kMaxQueuedFrames);
    // The pictures, which may be large, wait for the encoder only a few at a time.
    threads_.encoding =
        std::make_unique<TaskThread>(video_pictures_queued(settings_.format, size_));
    for (const auto& h : held_.frames) take_frame(h.shown, h.rate);
    held_.frames.clear();
  }

  void take_frame(std::shared_ptr<const Shown> shown, FrameRate rate) {
    if (failed_) return;
    const pc::Frame* frame = &shown->frame;
    Timeline& t = timeline_;
    if (settings_.end_ps && frame->start_ps >= *settings_.end_ps) return;
    if (!t.started) {
      t.started = true;
      t.origin_ps = settings_.start_ps.value_or(frame->start_ps);
      // The first sample at or after the video's start.
      t.first_sample = sample_at(t.origin_ps);
      for (const auto& [first, samples] : held_.sound) take_sound(samples, first);
      held_.sound.clear();
    }
    // Shown from its start (or the video's) for a frame of its mode (or up to the video's end).
    const AVRational tb = video_time_base(settings_.format);
    auto at = [&](int64_t ps) {
      return av_rescale(std::max<int64_t>(0, ps - t.origin_ps), tb.den, kPsPerSecond * tb.num);
    };
    int64_t end_ps = frame->start_ps + av_rescale(rate.dots_per_frame, kPsPerSecond,
                                                  std::max<int64_t>(1, rate.dots_per_second));
    if (settings_.end_ps) end_ps = std::min(end_ps, *settings_.end_ps);
    int64_t pts = at(frame->start_ps);
    if (pts <= t.last_pts) {
      // A GIF shows one frame each fiftieth of a second: the first that falls there. (A GIF
      // never has the inside view, whose changes each picture must take.)
      if (settings_.format == VideoFormat::kGif) return;
      pts = t.last_pts + 1;
    }
    t.last_pts = pts;
    const int64_t length = std::max<int64_t>(1, at(end_ps) - pts);
    threads_.drawing->post([this, shown, pts, length] {
      if (stopped()) return;
      AVFrame* f = pictures_->draw(shown->frame, layout_ ? &shown->side : nullptr);
      if (!f) return fail("out of memory");
      f->pts = pts;
      threads_.encoding->post([this, f, length]() mutable {
        std::string err;
        if (!stopped() && !muxer_->write_picture(f, length, err)) fail(err);
        av_frame_free(&f);
      });
    });
  }

  // The run's first sample frame at or after `ps`.
  uint64_t sample_at(int64_t ps) const {
    return static_cast<uint64_t>(
        av_rescale_rnd(ps, settings_.sample_rate, kPsPerSecond, AV_ROUND_UP));
  }

  void take_sound(std::span<const int16_t> samples, uint64_t first) {
    // Sample frames before the first picture and from the video's end on are left out.
    const uint64_t count = samples.size() / 2;
    const uint64_t skip =
        first < timeline_.first_sample ? std::min(count, timeline_.first_sample - first) : 0;
    uint64_t keep = count - skip;
    if (settings_.end_ps) {
      const uint64_t end = sample_at(*settings_.end_ps);
      keep = first + skip >= end ? 0 : std::min(keep, end - (first + skip));
    }
    std::vector<int16_t>& pending = timeline_.pending_sound;
    const auto from = samples.begin() + static_cast<ptrdiff_t>(2 * skip);
    pending.insert(pending.end(), from, from + static_cast<ptrdiff_t>(2 * keep));
    const size_t frame_values = 2 * static_cast<size_t>(muxer_->sound_frame_size());
    size_t at = 0;
    for (; pending.size() - at >= frame_values; at += frame_values) {
      post_sound(std::vector<int16_t>(pending.begin() + static_cast<ptrdiff_t>(at),
                                      pending.begin() + static_cast<ptrdiff_t>(at + frame_values)));
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(at));
  }

  // One encoder frame of sound (the last may be shorter).
  void post_sound(std::vector<int16_t> samples) {
    const int64_t pts = timeline_.sound_pts;
    timeline_.sound_pts += static_cast<int64_t>(samples.size() / 2);
    threads_.encoding->post([this, samples = std::move(samples), pts] {
      std::string err;
      if (!stopped() && !muxer_->write_sound(samples, pts, err)) fail(err);
    });
  }

  // Encodes what is queued and completes the file; or, `abandon`ing it, only waits for the
  // threads to end.
  void stop(bool abandon) {
    if (!abandon && !held_.frames.empty()) start(held_.frames.back().rate);
    if (!threads_.drawing) {
      if (!abandon && !failed_) fail("no frame was displayed");
      return;
    }
    if (abandon) abandoned_ = true;
    if (!abandon && muxer_->sound_frame_size() && !timeline_.pending_sound.empty()) {
      post_sound(std::move(timeline_.pending_sound));
    }
    threads_.drawing->finish();
    if (!abandon) {
      threads_.encoding->post([this] {
        std::string err;
        if (stopped()) return;
        if (!timeline_.started) return fail("no frame was displayed");
        if (!muxer_->complete(err)) fail(err);
      });
    }
    threads_.encoding->finish();
    threads_ = {};
  }

  void release() {
    pictures_.reset();
    muxer_.reset();
  }

  // ---- On any thread.

  bool stopped() const { return abandoned_ || failed_; }

  void fail(const std::string& what) {
    std::lock_guard lock(failure_mutex_);
    if (failure_.empty()) failure_ = what;
    failed_ = true;
  }

  // What the recording was set up with.
  std::string path_;
  VideoSettings settings_;
  VideoSize size_;                    // of the video's pictures
  std::optional<SideBySide> layout_;  // with the inside view beside the frames
  VideoOutput out_;
  uint64_t frames_taken_ = 0;

  // Until the file is set up: the frames and the sound held back.
  struct Held {
    struct Frame {
      std::shared_ptr<const Shown> shown;
      FrameRate rate;
    };
    std::vector<Frame> frames;
    std::vector<std::pair<uint64_t, std::vector<int16_t>>> sound;  // by their first sample frame
  } held_;

  // The caller's: the video's time line and the sound waiting for a whole encoder frame.
  struct Timeline {
    bool started = false;
    int64_t origin_ps = 0;      // the video's time 0 on the emulated clock
    uint64_t first_sample = 0;  // the run's first sample frame at or after it
    int64_t last_pts = -1;      // of the last picture
    int64_t sound_pts = 0;      // of the next encoder frame of sound
    std::vector<int16_t> pending_sound;
  } timeline_;

  std::unique_ptr<EncoderPictures> pictures_;  // the drawing thread's
  std::unique_ptr<Muxer> muxer_;               // the encoding thread's, once set up

  std::atomic<bool> abandoned_ = false, failed_ = false;
  std::mutex failure_mutex_;
  std::string failure_;  // the first thing that went wrong

  // Last: they end first.
  struct Threads {
    std::unique_ptr<TaskThread> drawing, encoding;
  } threads_;
};

}  // namespace

}  // namespace host

const char vux_video_version[] = VUX_VIDEO_VERSION;

host::VideoEncoder* vux_new_video_encoder() {
  // The libraries' own reports (an encoder's statistics) stay off the terminal; what goes wrong
  // is told in the runner's one line.
  av_log_set_level(AV_LOG_QUIET);
  return new host::FfmpegEncoder;
}
