/*
 * Lists the monitors by having EnumDisplayMonitors call add_monitor once per monitor, with the
 * result vector passed through the LPARAM. The enumeration finishes before it returns, so a local
 * vector suffices.
 */
#include "windows/win32_monitors.hpp"

#include <windows.h>

#include "windows/win32_wide.hpp"

namespace corvane {

namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& list = *reinterpret_cast<std::vector<Monitor>*>(data);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;  // skipped
  const RECT& r = info.rcMonitor;
  // Right and bottom are exclusive: left -1920 and right 0 give a width of 1920.
  list.push_back(Monitor{win::name_from_wide(info.szDevice), Rect{r.left, r.top, r.right - r.left, r.bottom - r.top},
                         (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  return TRUE;
}

}  // namespace

PlatformResult<std::vector<Monitor>> WindowsMonitors::list_monitors() {
  std::vector<Monitor> list;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

std::unique_ptr<MonitorSource> make_monitor_source() { return std::make_unique<WindowsMonitors>(); }

}  // namespace corvane
