#include "pc/machine.h"

#include <utility>

#include "pc/board.h"

namespace pc {

namespace {
// Sets the calling thread's board for the length of a run.
class CurrentBoard {
 public:
  explicit CurrentBoard(Board* b) : previous_(t_running) { t_running = b; }
  ~CurrentBoard() { t_running = previous_; }
  CurrentBoard(const CurrentBoard&) = delete;
  CurrentBoard& operator=(const CurrentBoard&) = delete;

 private:
  Board* previous_;
};
}  // namespace

Machine::Machine(MachineConfig config)
    : config_(std::move(config)), board_(std::make_unique<Board>(*this, config_)) {}

Machine::~Machine() = default;

Machine* Machine::current() {
  return t_running ? &t_running->machine : nullptr;
}

int Machine::run(ProgramEntry entry, FrameSink* sink) {
  // Nothing of an earlier run carries over: every device starts as it does at power-on.
  board_ = std::make_unique<Board>(*this, config_);
  board_->opl2->set_write_log(opl2_log_);
  CurrentBoard current(board_.get());
  return board_->run(entry, sink);
}

void Machine::power_off() {
  board_->power_off_requested = true;
}
bool Machine::powered_off() const {
  return board_->powered_off;
}

void Machine::key(KeyStroke stroke) {
  board_->keyboard.stroke(stroke.key, stroke.down);
}
void Machine::set_locks(bool caps_lock, bool num_lock) {
  board_->keyboard.set_locks(caps_lock, num_lock);
}
void Machine::mouse_move(int x, int y) {
  board_->mouse.move(x, y);
}
void Machine::mouse_button(int button, bool down) {
  board_->mouse.button(button, down);
}

void Machine::set_opl2_write_log(Opl2WriteLog log) {
  opl2_log_ = std::move(log);
  board_->opl2->set_write_log(opl2_log_);
}

void Machine::set_sound_output(bool on) {
  config_.sound_output = on;
  board_->opl2->set_listened(on);
}

void Machine::take_samples(std::vector<int16_t>& out) {
  board_->opl2->take(out, board_->clock.now());
}

int64_t Machine::now_ps() const {
  return board_->clock.now();
}
uint64_t Machine::frames_displayed() const {
  return board_->frame.number;
}

bool Machine::text_mode() const {
  return board_->vga.text_mode();
}
uint8_t Machine::text_char(int row, int col) const {
  return board_->vga.text_cell_char(row, col);
}
uint8_t Machine::text_attr(int row, int col) const {
  return board_->vga.text_cell_attr(row, col);
}
uint16_t Machine::display_start() const {
  return board_->vga.display_start();
}
uint8_t Machine::vga_register(VgaFile file, uint8_t index) const {
  return board_->vga.reg(file, index);
}
std::span<const uint8_t> Machine::vga_plane(int plane) const {
  return std::as_const(board_->vga).plane(plane);
}
const DacTable& Machine::dac() const {
  return board_->vga.dac();
}
uint8_t Machine::dac_write_index() const {
  return board_->vga.dac_write_index();
}
double Machine::refresh_hz() const {
  return board_->vga.refresh_hz();
}
int64_t Machine::dot_clock_hz() const {
  return board_->vga.timing().dot_clock_hz;
}
int64_t Machine::dots_per_frame() const {
  return board_->vga.timing().line_dots() * board_->vga.timing().v_total;
}
int Machine::lines_per_frame() const {
  return board_->vga.timing().v_total;
}
uint8_t Machine::video_mode() const {
  return board_->bios.video_mode();
}
FrameTiming Machine::frame_timing() const {
  const VgaTiming::Values& t = board_->vga.timing();
  return {t.v_total, t.v_display, t.v_retrace_start, t.v_retrace_end};
}
uint64_t Machine::timer_ticks() const {
  return board_->pit.ticks();
}
MouseState Machine::mouse() const {
  const Mouse& m = board_->mouse;
  return {m.x(),           m.y(),           m.buttons(), m.pointer_visible(), m.status_reads(),
          m.range_width(), m.range_height()};
}
const Opl2& Machine::opl2() const {
  return *board_->opl2;
}
void Machine::beam_activity(int64_t since_ps, std::vector<BeamActivity>& out) const {
  board_->beam_log.since(since_ps, out);
}
uint64_t Machine::passes() const {
  return board_->beam_log.passes();
}

}  // namespace pc
