// Progress bar across the lower part of the screen.
#pragma once

void DgProgressBar(int percent);                  // 0 (or less) draws the frame and clears it
void DgProgressSpan(int from, int to, int color); // colour -1: green
