// The character test screens, one per text-capable display mode.
#pragma once

namespace vtu {

void char_test_00h();
void char_test_01h();
void char_test_02h();
void char_test_03h();
void char_test_04h();
void char_test_05h();
void char_test_06h();
void char_test_07h();
void char_test_0dh();
void char_test_0eh();
void char_test_0fh();
void char_test_10h();
void char_test_11h();
void char_test_12h();
void char_test_13h();
void char_test_50h();
void char_test_51h();
void char_test_52h();
void char_test_unsupported();

}  // namespace vtu
