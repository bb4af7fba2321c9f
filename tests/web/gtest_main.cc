// The tests' main in the browser's build. A test that waits on the real
// clock unwinds main to Node and comes back (Asyncify), and the value main
// then returns is lost: the result leaves through exit() instead.
#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  std::exit(RUN_ALL_TESTS());
}
