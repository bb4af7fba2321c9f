// vtu: runs the program on the emulated PC of a machine directory.
#include <cstdio>

int main() {
  std::fputs("vtu: the host front-end is not built yet\n", stderr);
  return 5;
}
