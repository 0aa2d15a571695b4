#include "corvane/core/thread_name.hpp"

#include <string>

#include <windows.h>
// Declared here: older mingw-w64 headers leave it out.
extern "C" __declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);

namespace corvane {

void name_this_thread(std::string_view name) {
  const std::wstring wide(name.begin(), name.end());
  SetThreadDescription(GetCurrentThread(), wide.c_str());
}

}  // namespace corvane
