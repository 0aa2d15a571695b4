/*
 * Prints the version for --version or -V, otherwise a usage line with status 2.
 */
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::puts("corvane 1.0.2602");
    return 0;
  }
  std::fputs("usage: corvane --version\n", stderr);
  return 2;
}
