#pragma once
// Windows that hold the web view, and the events they raise.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/result.h"

namespace tvfw {

struct WindowCore;

struct Position {
  int x = 0;
  int y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The edge or corner of a window that a resize drag moves.
enum class WindowEdge { North, NorthEast, East, SouthEast, South, SouthWest, West, NorthWest };

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A monitor in physical pixels, with its scale factor (logical = physical / scale).
struct Monitor {
  std::string name;
  Position position;
  Size size;
  double scale = 1.0;
};

// Window states, as bits.
enum WindowState : std::uint32_t {
  StateMinimized = 1U << 0,
  StateMaximized = 1U << 1,
  StateFullscreen = 1U << 2,
  StateTiled = 1U << 3,
  StateFocused = 1U << 4,
};

struct WindowSpec {
  std::string label;
  std::string page = "index.html";  // a path on the asset origin
  std::string title;
  double width = 800, height = 600;  // inner size, logical
  std::optional<double> min_width, min_height;
  std::optional<double> x, y;  // outer position, logical; centred when absent
  double center_margin = 16;   // kept from the monitor's edges when centring
  bool decorated = true;
  bool take_focus = true;
  bool visible = true;
  std::optional<Rgba> background;
  // The web view's data and cache folders; the application's own when absent. The first window
  // decides them for every later one (the web view keeps one store per application).
  std::optional<std::string> data_dir, cache_dir;
  // Scripts run before the page's own, in the main frame, after the framework's page interface.
  std::vector<std::string> init_scripts;
};

class AppHandle;

class Window {
 public:
  explicit Window(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}

  [[nodiscard]] const std::string& label() const;
  [[nodiscard]] AppHandle app() const;
  // False once the window is destroyed.
  [[nodiscard]] bool is_alive() const;
  // False once the window is gone or its web process cannot be restarted.
  [[nodiscard]] bool has_web_view() const;

  // Safe from any thread: off the main thread they wait for it.
  [[nodiscard]] Result<bool> is_minimized() const;
  [[nodiscard]] Result<bool> is_maximized() const;
  [[nodiscard]] Result<bool> is_fullscreen() const;
  [[nodiscard]] Result<bool> is_focused() const;
  // Shown on the screen (mapped), whether or not another window covers it.
  [[nodiscard]] Result<bool> is_visible() const;
  // Placed against a screen edge or another window by the window manager (GDK's tiled state).
  [[nodiscard]] Result<bool> is_tiled() const;
  [[nodiscard]] Result<double> scale_factor() const;
  [[nodiscard]] Result<Position> outer_position() const;  // physical pixels
  [[nodiscard]] Result<Size> inner_size() const;          // physical pixels
  Result<void> maximize() const;
  Result<void> unmaximize() const;
  Result<void> toggle_maximize() const;
  Result<void> minimize() const;
  Result<void> unminimize() const;
  Result<void> set_fullscreen(bool on) const;
  Result<void> show() const;
  Result<void> hide() const;
  Result<void> set_focus() const;
  Result<void> set_title(std::string title) const;
  Result<void> set_background(Rgba color) const;
  // With decorations the window manager draws the title bar and frame; without, the page does.
  Result<void> set_decorated(bool on) const;
  // Brings the window to the front; `startup_id` is the launcher's activation token, if any.
  Result<void> present(std::optional<std::string> startup_id) const;
  // Start moving the window, or resizing it from `edge`, with the pointer button that is down
  // on the page (the web view's last press, forgotten when that button is let go).
  Result<void> start_dragging() const;
  Result<void> start_resizing(WindowEdge edge) const;
  Result<void> reload() const;
  // Ends the page's web process as a crash would (the page is then loaded again).
  Result<void> terminate_web_process() const;
  // Closes as the user would: raises CloseRequested first.
  Result<void> close() const;
  // Destroys the window without asking.
  Result<void> destroy() const;

  [[nodiscard]] const std::shared_ptr<WindowCore>& core() const { return core_; }

 private:
  std::shared_ptr<WindowCore> core_;
};

struct WindowEvent {
  enum class Kind {
    Resized,
    Moved,
    Focused,
    CloseRequested,
    Destroyed,
    ScaleFactorChanged,
    DragEnter,
    DragOver,
    DragDrop,
    DragLeave,
    ThemeChanged,
    StateChanged,
  };
  explicit WindowEvent(Kind event_kind) : kind(event_kind) {}

  Kind kind;
  bool focused = false;            // Focused
  bool dark = false;               // ThemeChanged
  double scale = 1.0;              // ScaleFactorChanged
  Size size;                       // Resized, physical
  Position position;               // Moved, physical
  std::vector<std::string> paths;  // DragDrop: local paths as bytes, see `dropped_uri_paths`
  double x = 0, y = 0;             // Drag*: pointer in the web view, physical pixels
  std::uint32_t state = 0;         // StateChanged: WindowState bits after the change
  std::uint32_t changed = 0;       // StateChanged: the bits that changed

  // CloseRequested: keeps the window open.
  void prevent_close() { close_prevented_ = true; }
  [[nodiscard]] bool close_prevented() const { return close_prevented_; }

 private:
  bool close_prevented_ = false;
};

using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;

// The local paths that the file URIs of a drop name, in order, as the bytes of the names: a
// name that is not UTF-8 stays as it is, since reading it as text could name another file.
// URIs of other schemes or of another host, and those that do not decode, are left out.
[[nodiscard]] std::vector<std::string> dropped_uri_paths(const std::vector<std::string>& uris);

}  // namespace tvfw
