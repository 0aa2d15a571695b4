/*
 * Gives the calling thread a name, through the Windows API or pthreads.
 */
#include "corvane/core/thread_name.hpp"

#include <string>

#ifdef _WIN32
#include <windows.h>
// Declared here: older mingw-w64 headers leave it out.
extern "C" __declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);
#else
#include <pthread.h>
#endif

namespace corvane {

void name_this_thread(std::string_view name) {
#ifdef _WIN32
  const std::wstring wide(name.begin(), name.end());
  SetThreadDescription(GetCurrentThread(), wide.c_str());
#else
  // Linux refuses a name longer than 15 bytes, and the copy supplies the terminating NUL.
  pthread_setname_np(pthread_self(), std::string(name.substr(0, 15)).c_str());
#endif
}

}  // namespace corvane
