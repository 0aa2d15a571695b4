// A stand-in installer for the Windows checks: it leaves "started.txt" in its working
// folder, naming the program that ran.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int main() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  FILE* f = _wfopen(L"started.txt", L"w, ccs=UTF-8");
  if (f == nullptr) return 1;
  std::fputws(self, f);
  std::fclose(f);
  return 0;
}
