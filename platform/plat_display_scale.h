// The pixel scale of the display: the X server's resolution of its default
// screen against the 96 dots per inch of scale 1.0.
//
// libxcb is opened at run time, so the program needs no display library to
// start; without it, without $DISPLAY or without a server that answers the
// scale is 1.0.
#pragma once

// The dots per inch of a screen of widthPixels over widthMillimetres,
// divided by 96 and rounded to the nearest quarter (the steps a desktop's
// scaling setting offers). 1.0 for sizes that give no resolution (zero or
// negative); never below 0.25.
double PlatDisplayScaleFromSize(int widthPixels, int widthMillimetres);
// The scale of the default screen of $DISPLAY (see above); 1.0 when it
// cannot be had.
double PlatDisplayScale(void);
