#include "gui/window_shell.hpp"

// ImGui's OpenGL loader declares the GL functions; GLFW must not include the system GL header.
#include <imgui_impl_opengl3_loader.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "gui/atlas_keeper.hpp"
#include "gui/fonts.hpp"
#include "system/display_scale.hpp"
#include "system/free_memory.hpp"

namespace corvane::settings {
namespace {

std::string last_glfw_error;

void remember_glfw_error(int, const char* description) { last_glfw_error = description ? description : ""; }

// The shell's state reachable from GLFW callbacks.
struct ShellState {
  float scale = 1;                   // pixels per point
  std::optional<int> desktop_scale;  // GDK_SCALE
  GLFWcursorposfun imgui_cursor_pos = nullptr;
};
ShellState shell;

// ImGui works in points; GLFW reports the pointer in pixels.
void cursor_pos_in_points(GLFWwindow* window, double x, double y) {
  if (shell.imgui_cursor_pos) shell.imgui_cursor_pos(window, x / shell.scale, y / shell.scale);
}

// What GLFW reports: Xft.dpi / 96 on X11, the monitor's DPI setting on Windows.
float reported_scale(float x) { return (std::isfinite(x) && x > 0.25f && x < 8) ? x : 1.0f; }

float content_scale(GLFWwindow* window) {
  float x = 1, y = 1;
  glfwGetWindowContentScale(window, &x, &y);
  return window_scale(reported_scale(x), shell.desktop_scale);
}

int scaled(int points, float scale) { return static_cast<int>(std::lround(points * scale)); }

void set_size_limits(GLFWwindow* window, const WindowOptions& options, float scale) {
  glfwSetWindowSizeLimits(window, scaled(options.min_width, scale), scaled(options.min_height, scale), GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
}

float primary_monitor_reported_scale() {
  float x = 1, y = 1;
  if (GLFWmonitor* m = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(m, &x, &y);
  return reported_scale(x);
}

std::optional<std::uint32_t> make_texture(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return std::nullopt;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return std::nullopt;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return texture;
}

class GlfwSession {
 public:
  GlfwSession() { ok_ = glfwInit() == GLFW_TRUE; }
  ~GlfwSession() {
    if (ok_) glfwTerminate();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace

std::expected<void, std::string> run_window(const WindowOptions& options,
                                            const std::function<FrameFunction(const WindowContext&)>& create) {
  glfwSetErrorCallback(remember_glfw_error);
  GlfwSession glfw;
  if (!glfw.ok()) return std::unexpected("could not start the window system: " + last_glfw_error);
  shell.desktop_scale = options.desktop_scale;
  const float reported = primary_monitor_reported_scale();
  const float first_scale = window_scale(reported, shell.desktop_scale);
  // The fonts are baked while the window and its context are made.
  AtlasKeeper fonts(first_scale, options.initial_glyphs, [] { glfwPostEmptyEvent(); });
  reset_glyph_wishes(options.initial_glyphs);

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name.c_str());
  // GLFW scales the size by what it reports; the desktop's factor adds the rest.
  const float extra = first_scale / reported;
  GLFWwindow* window = glfwCreateWindow(scaled(options.width, extra), scaled(options.height, extra),
                                        options.title.c_str(), nullptr, nullptr);
  if (!window) return std::unexpected("could not create the window: " + last_glfw_error);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  if (options.icon) {
    GLFWimage icon{static_cast<int>(options.icon->width), static_cast<int>(options.icon->height),
                   const_cast<unsigned char*>(options.icon->pixels.data())};
    glfwSetWindowIcon(window, 1, &icon);
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext(fonts.current());
  ImGuiIO& io = ImGui::GetIO();
  const float scale = fonts.scale();
  shell.scale = scale;
  io.FontGlobalScale = 1.0f / scale;
  io.IniFilename = nullptr;  // nothing persists between runs
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // Tab, arrows, Enter and Space work too
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  shell.imgui_cursor_pos = glfwSetCursorPosCallback(window, cursor_pos_in_points);
  if (!ImGui_ImplOpenGL3_Init("#version 130")) {
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    return std::unexpected(std::string("could not start OpenGL 3 drawing"));
  }
  set_size_limits(window, options, scale);

  WindowContext context{make_texture, [window] { glfwSetWindowShouldClose(window, GLFW_TRUE); }};
  FrameFunction frame = create(context);

  int extra_frames = 1;
  auto delay = std::chrono::milliseconds(0);
  while (!glfwWindowShouldClose(window)) {
    if (extra_frames > 0) {
      glfwPollEvents();
      --extra_frames;
    } else {
      glfwWaitEventsTimeout(std::chrono::duration<double>(delay).count());
    }
    if (glfwWindowShouldClose(window)) break;
    if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) continue;

    if (const float now = content_scale(window); now != shell.scale) {
      // Another monitor's scale: the fonts are baked again for it.
      shell.scale = now;
      set_size_limits(window, options, now);
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      fonts.rescale(now);
      io.Fonts = fonts.current();
      io.FontGlobalScale = 1.0f / now;
      ImGui_ImplOpenGL3_CreateFontsTexture();
    } else if (fonts.build_finished()) {
      // The glyphs the last frames asked for are baked: draw with them from now on.
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      fonts.swap_in();
      io.Fonts = fonts.current();
      ImGui_ImplOpenGL3_CreateFontsTexture();
      return_free_memory();  // the old atlas's
    }
    if (!GImGui->InputEventsQueue.empty()) extra_frames = 2;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // ImGui lays out in points; the renderer maps them to the framebuffer's pixels.
    int w = 0, h = 0, fb_w = 0, fb_h = 0;
    glfwGetWindowSize(window, &w, &h);
    glfwGetFramebufferSize(window, &fb_w, &fb_h);
    if (w > 0 && h > 0) {
      io.DisplaySize = ImVec2(w / shell.scale, h / shell.scale);
      io.DisplayFramebufferScale = ImVec2(fb_w / io.DisplaySize.x, fb_h / io.DisplaySize.y);
    }
    ImGui::NewFrame();
    delay = frame();
    ImGui::Render();
    glViewport(0, 0, fb_w, fb_h);
    glClearColor(0.96f, 0.97f, 0.98f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    fonts.after_frame();
    // ImGui hands queued input to frames a little at a time: keep drawing until it is all used.
    if (!GImGui->InputEventsQueue.empty()) extra_frames = 2;
  }

  frame = nullptr;  // the application goes before the context it draws with
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();  // before the atlas it used (the keeper's, below)
  glfwDestroyWindow(window);
  return {};
}

}  // namespace corvane::settings
