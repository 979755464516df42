// The Mode X library: the VGA's unchained 256-colour mode, driven through its registers.
#pragma once

#include <cstdint>

namespace intro {

// Mode 4 is the 320 x 240 window. Returns -1 if the mode was set, 0 if refused.
int16_t SET_VGA_MODEX(uint16_t SVM_MODE, uint16_t SVM_XSIZE, uint16_t SVM_YSIZE,
                      uint16_t SVM_PAGES);
void CLEAR_VGA_SCREEN(uint8_t CVS_COLOR);
void LOAD_DAC_REGISTERS(const void* LDR_PALDATA, uint8_t LDR_STARTREG, uint8_t LDR_ENDREG,
                        uint16_t LDR_SYNC);
void READ_DAC_REGISTERS(void* RDR_PALDATA, uint8_t RDR_STARTREG, uint8_t RDR_ENDREG);
void DRAW_BITMAP(const void* DB_IMAGE, uint16_t DB_XPOS, uint16_t DB_YPOS, uint16_t DB_WIDTH,
                 uint16_t DB_HEIGHT);
void FILL_BLOCK(uint16_t FB_XPOS1, uint16_t FB_YPOS1, uint16_t FB_XPOS2, uint16_t FB_YPOS2,
                uint8_t FB_COLOR);
int16_t COPY_BITMAP(uint16_t CB_SOURCEP, uint16_t CB_X1, uint16_t CB_Y1, uint16_t CB_X2,
                    uint16_t CB_Y2, uint16_t CB_DESTP, uint16_t CB_DESTX1, uint16_t CB_DESTY1);
void SET_WINDOW(uint16_t SW_PAGE, uint16_t SW_XPOS, uint16_t SW_YPOS);

// Back to the library's state at program load (no mode set yet).
void ResetModeX();

}  // namespace intro
