// The C API over the emulated PC that the page's script calls (defined, and each function
// described, in c_api.cpp and c_api_host.cpp), declared for the native programs that drive it
// the same way.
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

// What vux_host_key answers: the keys the window keeps for itself (host/key_map.h), by the
// modifiers held.
enum VuxHostKey {
  VUX_HOST_NONE = 0,  // the program's
  VUX_HOST_FULLSCREEN = 1,
  VUX_HOST_SCREENSHOT = 2,
  VUX_HOST_RECORD = 3,
  VUX_HOST_INSIDE_VIEW = 4,
  VUX_HOST_PAUSE = 5,
  VUX_HOST_STEP = 6,
  VUX_HOST_MUTE = 7,
  VUX_HOST_VOLUME_UP = 8,
  VUX_HOST_VOLUME_DOWN = 9,
};
enum VuxModifiers { VUX_SHIFT = 1, VUX_CTRL = 2, VUX_ALT = 4 };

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
int vux_frame_due(double now_ms);
int vux_pace_again();
int vux_pace_restarts();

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

// Without a machine (c_api_host.cpp).
int vux_layout_picture(int box_w, int box_h, int frame_w, int frame_h, int* out);
int vux_picture_to_driver(int px, int py, int w, int h, int range_w, int range_h, int* out);
int vux_frame_colours(const uint8_t* pixels, int width, int height, const uint8_t* dacs,
                      const int* band_ends, int bands, uint8_t* out);
int vux_indexed_png(const uint8_t* pixels, int width, int height, const uint8_t* dac);
const uint8_t* vux_png();
int vux_pc_key(const char* code, int typed);
const char* vux_key_name(int key);
int vux_host_key(const char* code, int mods);

}  // extern "C"
