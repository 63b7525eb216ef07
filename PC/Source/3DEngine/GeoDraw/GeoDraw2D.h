// The 2D pass of the frame drawing: the 2D layer's line strips and then its
// quads, layer 0 first and layer 7 last, each layer in the order appended,
// then both lists emptied.
#pragma once

// Draws the 2D lists into the scene begun by gd_BeginDraw. 1 done (also
// with nothing to draw or without the 2D layer), 0 refused (no scene or no
// device); the lists are emptied either way.
int gd_Draw2D();
