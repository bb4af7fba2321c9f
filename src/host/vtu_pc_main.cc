// vtu-pc: shows and changes the emulated machine.
#include <cstdio>

int main() {
  std::fputs("vtu-pc: not built yet\n", stderr);
  return 5;
}
