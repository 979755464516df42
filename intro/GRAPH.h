// GRAPH: DAC palette routines and the BIOS, text-screen, keyboard and retrace helpers.
#pragma once

#include <cstdint>

namespace intro {

void SetCol(int16_t Color, uint8_t Red, uint8_t Green, uint8_t Blue);
void GetCol(int16_t Color, uint8_t* Red, uint8_t* Green, uint8_t* Blue);
void GetPal(uint8_t* Pal);
void SetPal(const uint8_t* Pal);
void FadeIn(const uint8_t* Pal2);
void FadeOut(uint8_t* Pal);
void CopyPal(uint8_t* Pal2, const uint8_t* Pal1);

void BIOSMode(uint8_t MODE);
void WaitVert();
void ClearScreen(uint8_t CHAR, uint8_t COLOR);
void Copy(uint16_t AD1, uint16_t LEN, uint16_t AD2);
void SetCursPos(uint8_t X, uint8_t Y);
void BIOSPos(uint8_t X, uint8_t Y);
void PutCh(uint8_t CHAR, uint8_t COL);
uint16_t GetKey();
uint16_t Getch();
void SetCursor(uint8_t START, uint8_t STOP);

extern uint16_t ADDRESS;  // the text write position of SetCursPos and PutCh
void ResetGraph();

}  // namespace intro
