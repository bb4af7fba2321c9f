// The colour test screens, one per display mode.
#pragma once

namespace vtu {

// Each function draws the colour pattern of one display mode, given in hex by its suffix; the
// caller sets that mode first, and the shared run options decide whether the screen waits for a
// key or for a delay.
void color_test_00h();
void color_test_01h();
void color_test_02h();
void color_test_03h();
void color_test_04h();
void color_test_05h();
void color_test_06h();
void color_test_07h();
void color_test_0dh();
void color_test_0eh();
void color_test_0fh();
void color_test_10h();
void color_test_11h();
void color_test_12h();
void color_test_13h();
void color_test_50h();
void color_test_51h();
void color_test_52h();
void color_test_101h();
void color_test_102h();
void color_test_103h();
void color_test_104h();
void color_test_105h();
void color_test_106h();
void color_test_107h();
void color_test_110h();
void color_test_111h();
void color_test_112h();
void color_test_113h();
void color_test_114h();
void color_test_115h();
void color_test_116h();
void color_test_117h();

}  // namespace vtu
