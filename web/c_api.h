// The C API over the emulated PC that the page's script calls (defined, and each function
// described, in c_api.cpp), declared for the native programs that drive it the same way.
#pragma once

#include <cstdint>

extern "C" {

// What a call that takes a value returns.
enum VuxStatus {
  VUX_OK = 0,
  VUX_BAD_VALUE = -1,   // a value the machine cannot take: refused, nothing done
  VUX_RUNNING = -2,     // vux_power_on while a machine still runs
  VUX_NO_MACHINE = -3,  // input with no program running to take it
};

// The page's side: called at each displayed frame, from inside the machine's run; it returns
// when the page wants the next frame (web/library.js in the browser).
void vux_wait_frame();

int vux_program_named(const char* name);
double vux_time_from_text(const char* text, int size);
const char* vux_time_problem(const char* text, int size);
int vux_power_on(int program, double time_of_day, int sound);
void vux_start();
int vux_ended();
int vux_return_code();
void vux_power_off();

double vux_frame_number();
int vux_frame_width();
int vux_frame_height();
int vux_frame_text_mode();
const uint8_t* vux_frame_pixels();
const uint8_t* vux_frame_dac();
int vux_frame_bands();
int vux_frame_band_end(int band);
const uint8_t* vux_frame_band_dac(int band);
double vux_time_ms();

int vux_sample_rate();
const int16_t* vux_samples();
int vux_sample_count();

int vux_key_named(const char* name);
int vux_key(int key, int down);
int vux_set_locks(int caps_lock, int num_lock);
int vux_char(int codepoint);
int vux_mouse_move(int x, int y);
int vux_mouse_button(int button, int down);
int vux_mouse_width();
int vux_mouse_height();

int vux_inside_width();
int vux_inside_height();
const uint8_t* vux_inside_draw(int x, int y);
int vux_inside_top();
int vux_inside_bottom();
int vux_inside_scale(int w, int h);
int vux_inside_left(int w, int h);

int vux_deflate(const uint8_t* in, int size, uint8_t* out, int capacity);

}  // extern "C"
