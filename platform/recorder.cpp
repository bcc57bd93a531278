/*
 * Chooses which screens become GIF frames and when the file is closed. The first screen, the
 * generations and the key waits all pass through take, which closes the file at the size limit;
 * from then on recording() is false and later calls add nothing. The current generation is
 * remembered because a key wait is not told it. A planned long run leaves a baseline from which a
 * later generation works out the expected size.
 */
#include "platform/recorder.h"

#include <algorithm>

#include "model/format.h"

namespace frognet {

namespace {
// A run that takes more frames than this hears the expected size.
constexpr int64_t kLongRunFrames = 1000;
// The frames whose cost the estimate is made from.
constexpr int64_t kSampleFrames = 50;

std::string mib(int64_t bytes) { return format("%.1f MiB", static_cast<double>(bytes) / (1 << 20)); }
}  // namespace

// The first problem found is the one returned. Settings must pass here before use: every is a
// divisor in frames_planned and generation, and fps is one in delay_cs.
std::string record_settings_problem(const RecordSettings& r, const std::string& option) {
  if (r.every < 1) return format("%s-every takes a whole number 1 or more", option.c_str());
  if (r.from < 0) return format("%s-from takes a generation 0 or more", option.c_str());
  if (r.to < r.from)
    return format("%s-to %lld comes before %s-from %lld: nothing would be recorded",
                  option.c_str(), static_cast<long long>(r.to), option.c_str(),
                  static_cast<long long>(r.from));
  // At 50 the delay is (100 + 25) / 50 = 2 hundredths of a second.
  if (r.fps < 1 || r.fps > 50)
    return format("%s-fps takes 1 to 50 frames per second (a GIF shows a frame for at least "
                  "1/50 s)",
                  option.c_str());
  if (r.max_mb < 1 || r.max_mb > 4096)
    return format("%s-max-mb takes 1 to 4096 MiB", option.c_str());
  return "";
}

int64_t frames_planned(const RecordSettings& r, int64_t gen, int64_t generations) {
  // Generations gen + 1 .. gen + generations, cut to from .. to, that are from + k every.
  int64_t first = std::max(gen + 1, r.from);
  int64_t last = std::min(gen + generations, r.to);
  if (last < first) return 0;
  // first is never below from, so the remainder is not negative. With from 3, every 5 and 20
  // generations after 10, first is 11 and last 30; off is 3, first moves to 13, and 17 / 5 + 1
  // gives 4 frames: 13, 18, 23, 28.
  const int64_t off = (first - r.from) % r.every;
  if (off != 0) first += r.every - off;
  return last < first ? 0 : (last - first) / r.every + 1;
}

bool ScreenRecorder::start(const std::string& path, int64_t gen, const Framebuffer& fb) {
  return begin(path, false, gen, fb);
}

bool ScreenRecorder::start_in_memory(const std::string& name, int64_t gen, const Framebuffer& fb) {
  return begin(name, true, gen, fb);
}

bool ScreenRecorder::begin(const std::string& name, bool in_memory, int64_t gen,
                           const Framebuffer& fb) {
  // Must come before path_ changes, since what stop says names the old recording.
  stop();
  path_ = name;
  gen_ = gen;
  planned_frames_ = 0;
  gif_.on_failure = on_failure;
  const bool opened = in_memory ? gif_.open_in_memory(settings_.delay_cs(), settings_.max_bytes())
                                : gif_.open(name, settings_.delay_cs(), settings_.max_bytes());
  if (!opened) return false;
  // The first screen is taken even when gen is off the every grid. That frame can already end the
  // recording, so the result is asked of gif_ afterwards.
  if (gen >= settings_.from && gen <= settings_.to) take(fb);
  return gif_.is_open();
}

// Has effect only after a start, which also clears any earlier plan. Frames and bytes written so
// far are noted so that they don't count towards the cost of a frame.
void ScreenRecorder::plan(int64_t gen, int64_t generations) {
  if (!recording()) return;
  const int64_t n = frames_planned(settings_, gen, generations);
  if (n < kLongRunFrames) return;
  planned_frames_ = n;
  planned_from_frame_ = gif_.frames();
  planned_from_bytes_ = gif_.bytes();
  if (say)
    say(format("recording %lld frames into \"%s\"; its size follows after %lld frames",
               static_cast<long long>(n), path_.c_str(), static_cast<long long>(kSampleFrames)));
}

void ScreenRecorder::generation(int64_t gen, const Framebuffer& fb) {
  // Kept even when no frame is taken, as key_wait tests its range against it.
  gen_ = gen;
  if (!recording() || gen < settings_.from || gen > settings_.to) return;
  if ((gen - settings_.from) % settings_.every != 0) return;
  take(fb);
  if (planned_frames_ > 0 && gif_.frames() - planned_from_frame_ >= kSampleFrames) {
    const int64_t done = gif_.frames() - planned_from_frame_;
    const double per_frame = static_cast<double>(gif_.bytes() - planned_from_bytes_) / done;
    // With 20000 bytes at the baseline and 70000 after 50 more frames, a frame costs 1000 bytes,
    // so 2000 planned frames give 2020000.
    const int64_t expected =
        planned_from_bytes_ + static_cast<int64_t>(per_frame * static_cast<double>(planned_frames_));
    std::string m = format("recording into \"%s\": about %s expected for %lld frames (%.1f KiB a frame)",
                           path_.c_str(), mib(expected).c_str(),
                           static_cast<long long>(planned_frames_), per_frame / 1024);
    if (expected > settings_.max_bytes())
      m += format("; it stops at the limit of %lld MiB", static_cast<long long>(settings_.max_mb));
    // Clearing the plan makes the estimate come once.
    planned_frames_ = 0;
    if (say) say(m);
  }
}

void ScreenRecorder::key_wait(const Framebuffer& fb) {
  if (!recording() || gen_ < settings_.from || gen_ > settings_.to) return;
  take(fb);
}

void ScreenRecorder::take(const Framebuffer& fb) {
  // Only a full file is handled here; after any other refusal the frame is simply not added.
  if (gif_.add_frame(fb) || !gif_.full()) return;
  // At the limit: the file is closed whole with what it has.
  const int64_t frames = gif_.frames();
  if (gif_.close()) {
    if (say)
      say(format("recording stopped at generation %lld: \"%s\" reached the limit of %lld MiB "
                 "(%lld frames kept)",
                 static_cast<long long>(gen_), path_.c_str(),
                 static_cast<long long>(settings_.max_mb), static_cast<long long>(frames)));
  }
}

bool ScreenRecorder::stop() {
  // With nothing open, the answer still tells whether the last recording failed.
  if (!recording()) return gif_.error().empty();
  // Asked before closing, while the writer still has the recording open.
  const bool none = gif_.empty();
  if (!gif_.close()) return false;
  if (none && say)
    say(format("\"%s\" holds no frame of generations %lld to %lld, only a black screen: the "
               "run did not reach them",
               path_.c_str(), static_cast<long long>(settings_.from),
               static_cast<long long>(settings_.to)));
  return true;
}

}  // namespace frognet
