// vodplay on a desktop with a window manager, used as a person uses it: the window manager's close button
// and a window or connection that goes away end it with status 3 and no Xlib message; keys typed in its
// window act as in the terminal; a resized or full-screen window shows the whole picture; with --card the
// TV output covers the last monitor, borderless.

// Before Xlib, whose macros (None, Bool) would rename its words.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "x_server.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = 30s;  // what a busy machine may need to start the player and play its first pictures

std::string Media(const std::string& name) { return std::string(VOD_MEDIA_DIR) + "/real/" + name; }

// Waits for `holds`, looking again every 50 ms, for at most `bound`.
bool WaitFor(const std::function<bool()>& holds, Clock::duration bound = kBound) {
  for (const Clock::time_point end = Clock::now() + bound;; std::this_thread::sleep_for(50ms)) {
    if (holds()) return true;
    if (Clock::now() > end) return false;
  }
}

// --- the test's own view of the display -------------------------------------------------------------

class Client {
 public:
  explicit Client(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~Client() {
    if (display_) XCloseDisplay(display_);
  }
  ::Display* X() const { return display_; }
  Window Root() const { return DefaultRootWindow(display_); }
  Atom Intern(const char* name) const { return XInternAtom(display_, name, False); }

  std::optional<long> Cardinal(Window window, const char* property) const {
    std::optional<long> value;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, Intern(property), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        count == 1 && format == 32)
      value = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return value;
  }

  std::string Class(Window window) const {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) return "";
    std::string name = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
  }

  std::string Name(Window window) const {
    char* name = nullptr;
    if (!XFetchName(display_, window, &name) || !name) return "";
    std::string text = name;
    XFree(name);
    return text;
  }

  // Every window under `top`, the window manager's frames included.
  std::vector<Window> Tree(Window top) const {
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, top, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      found.push_back(children[i]);
      for (Window below : Tree(children[i])) found.push_back(below);
    }
    if (children) XFree(children);
    return found;
  }

  // The window of class `wm_class` that process `pid` says it owns, viewable; 0 while there is none.
  Window WindowOf(pid_t pid, const char* wm_class) const {
    for (Window window : Tree(Root())) {
      XWindowAttributes attributes{};
      if (Class(window) == wm_class && Cardinal(window, "_NET_WM_PID") == pid &&
          XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable)
        return window;
    }
    return 0;
  }

  // What a failure to find a window shows: every window of that class, its process and whether it shows.
  std::string Describe(const char* wm_class) const {
    std::string found;
    for (Window window : Tree(Root())) {
      if (Class(window) != wm_class) continue;
      XWindowAttributes attributes{};
      XGetWindowAttributes(display_, window, &attributes);
      found += "window " + std::to_string(window) + " of process " +
               std::to_string(Cardinal(window, "_NET_WM_PID").value_or(-1)) + ", map state " +
               std::to_string(attributes.map_state) + "\n";
    }
    return found.empty() ? "no window of class " + std::string(wm_class) + "\n" : found;
  }

  Window Named(const char* name) const {
    for (Window window : Tree(Root()))
      if (Name(window) == name) return window;
    return 0;
  }

  RECT OnScreen(Window window) const {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, Root(), 0, 0, &x, &y, &child);
    return {x, y, x + attributes.width, y + attributes.height};
  }

  // A pager's close button: the window manager closes the window as its own button would.
  void CloseThroughTheWindowManager(Window window) const {
    SendToRoot(window, Intern("_NET_CLOSE_WINDOW"), {CurrentTime, 2});
  }

  bool TakesDeleteWindow(Window window) const {
    Atom* protocols = nullptr;
    int count = 0;
    bool takes = false;
    if (XGetWMProtocols(display_, window, &protocols, &count))
      for (int i = 0; i < count; ++i) takes = takes || protocols[i] == Intern("WM_DELETE_WINDOW");
    if (protocols) XFree(protocols);
    return takes;
  }

  void AskToDelete(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

  void Press(Window window, KeySym symbol) const {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display_;
    event.xkey.window = window;
    event.xkey.root = Root();
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(display_, symbol);
    XSendEvent(display_, window, True, KeyPressMask, &event);
    XFlush(display_);
  }

  // The bounding box of the lit pixels of a rectangle of the screen, in the rectangle's coordinates.
  RECT LitBox(const RECT& where) const {
    const int width = where.right - where.left, height = where.bottom - where.top;
    XImage* image = XGetImage(display_, Root(), where.left, where.top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    RECT box{width, height, 0, 0};
    for (int y = 0; y < height; y += 2)
      for (int x = 0; x < width; x += 2) {
        const unsigned long pixel = XGetPixel(image, x, y);
        if (((pixel >> 16) & 0xFF) < 40 && ((pixel >> 8) & 0xFF) < 40 && (pixel & 0xFF) < 40) continue;
        box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 2),
               std::max<LONG>(box.bottom, y + 2)};
      }
    XDestroyImage(image);
    return box;
  }

 private:
  void SendToRoot(Window window, Atom type, std::vector<long> data) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

  ::Display* display_;
};

// --- vodplay, run as a person runs it -------------------------------------------------------------------

class Player {
 public:
  Player(const std::string& display, std::vector<std::string> args) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string stem = "vodplay-window-" + std::to_string(::getpid());
    output_ = (folder / (stem + ".out")).string();
    sound_ = (folder / (stem + ".wav")).string();
    args.insert(args.begin(), {VOD_VODPLAY_PATH, "--audio-out", sound_});
    // The diagnostic channel on: a failure shows what the engine met.
    pid_ = SpawnTied(args, {"DISPLAY=" + display, "VODENGINE_INSTALLATION=gst", "VODENGINE_LOG=stderr"}, output_);
  }
  ~Player() {
    // A player still running has failed its test already; it must not outlive it.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(output_);
    std::filesystem::remove(sound_);
  }
  pid_t Pid() const { return pid_; }

  // What it wrote so far on standard output and error.
  std::string Output() const {
    std::ifstream in(output_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Wrote(const std::string& text) {
    return WaitFor([&] { return Output().find(text) != std::string::npos; });
  }
  // The exit status once it ended within the bound.
  std::optional<int> Ended() {
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return std::nullopt;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = 0;
  std::string output_;
  std::string sound_;
};

// A server with a window manager, for the suites of a process; "" when it started, else why not.
std::string StartDesktop(XServer& server, WindowManager& manager, XServer::Monitors monitors) {
  // The suite's server must not become the display of this process's own installation.
  const char* before = std::getenv("DISPLAY");
  const std::string kept = before ? before : "";
  std::string why;
  const bool started = server.Start(monitors, why) && manager.Start(server.Display(), why);
  if (kept.empty()) ::unsetenv("DISPLAY");
  else ::setenv("DISPLAY", kept.c_str(), 1);
  return started ? std::string() : why;
}

// The card's TV output by its title, as the engine names it.
constexpr const char* kTvTitle = "Emulated MPEG-2 decoder card: TV output";

class PlayerOnTheDesktop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const std::string error = StartDesktop(server_, manager_, XServer::Monitors::Two);
    skip_ = error;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    client_.emplace(server_.Display());
    ASSERT_NE(client_->X(), nullptr);
  }

  // vodplay playing the minute-long file in its own window.
  Window StartPlaying(Player& player) {
    Window window = 0;
    EXPECT_TRUE(WaitFor([&] { return (window = client_->WindowOf(player.Pid(), "vodplay")) != 0; }))
        << "no window of class vodplay with the player's _NET_WM_PID " << player.Pid() << ":\n"
        << client_->Describe("vodplay") << player.Output();
    EXPECT_TRUE(player.Wrote("[playing")) << player.Output();
    return window;
  }

  static XServer server_;
  static WindowManager manager_;
  static std::string skip_;
  std::optional<Client> client_;
};

XServer PlayerOnTheDesktop::server_;
WindowManager PlayerOnTheDesktop::manager_;
std::string PlayerOnTheDesktop::skip_;

// --- the window going away --------------------------------------------------------------------------

struct Ending {
  const char* what;
  std::function<void(const Client&, Window)> act;
  const char* also_said = "";  // what the player's output must show besides (the diagnostic channel is on)
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.what; }

class WindowGoingAway : public PlayerOnTheDesktop, public testing::WithParamInterface<Ending> {};

TEST_P(WindowGoingAway, EndsThePlayerWithStatusThreeAndNoXlibMessage) {
  Player player(server_.Display(), {Media("minute.vob")});
  const Window window = StartPlaying(player);
  ASSERT_NE(window, 0u);
  EXPECT_NE(client_->Name(window).find("minute.vob"), std::string::npos) << "the title names the file";
  EXPECT_TRUE(client_->TakesDeleteWindow(window)) << "else the window manager kills the player's connection";

  GetParam().act(*client_, window);
  const std::optional<int> status = player.Ended();
  ASSERT_TRUE(status.has_value()) << "still playing after the window went:\n" << player.Output();
  EXPECT_EQ(*status, 3) << player.Output();
  EXPECT_EQ(player.Output().find("X I/O"), std::string::npos) << player.Output();
  EXPECT_EQ(player.Output().find("XIO"), std::string::npos) << player.Output();
  EXPECT_NE(player.Output().find("[stopped"), std::string::npos) << "stopped before it ended:\n" << player.Output();
  EXPECT_NE(player.Output().find(GetParam().also_said), std::string::npos) << player.Output();
  for (Window left : client_->Tree(client_->Root()))
    EXPECT_NE(client_->Cardinal(left, "_NET_WM_PID"), player.Pid()) << "a window of the player outlived it";
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, WindowGoingAway,
    testing::Values(
        Ending{"CloseButton", [](const Client& c, Window w) { c.CloseThroughTheWindowManager(w); }},
        // What the window manager sends a client that takes the close request rather than killing it.
        Ending{"DeleteWindowMessage", [](const Client& c, Window w) { c.AskToDelete(w); }},
        Ending{"DestroyedByAnotherClient",
               [](const Client& c, Window w) {
                 XDestroyWindow(c.X(), w);
                 XSync(c.X(), False);
               }},
        Ending{"ConnectionKilled",
               [](const Client& c, Window w) {
                 XKillClient(c.X(), w);
                 XSync(c.X(), False);
               }},
        // The engine's connection, which owns the video window inside the player's, may die first: the
        // engine meets it when it next touches the display, and the player still closes as asked.
        Ending{"EngineConnectionKilledThenClosed",
               [](const Client& c, Window w) {
                 const std::vector<Window> inside = c.Tree(w);
                 ASSERT_FALSE(inside.empty()) << "no video window in the player's window";
                 XKillClient(c.X(), inside.front());
                 XSync(c.X(), False);  // the server has closed that connection once this returns
                 c.CloseThroughTheWindowManager(w);
               },
               "the connection to the X server was lost"}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.what); });

// The position the last progress line in `state` showed, in milliseconds; -1 when none did.
int LastPosition(const std::string& output, const std::string& state) {
  const std::size_t at = output.rfind("[" + state);
  const std::size_t end = at == std::string::npos ? at : output.find("] ", at);
  int minutes = 0, seconds = 0, tenths = 0;
  if (end == std::string::npos || std::sscanf(output.c_str() + end + 2, "%d:%d.%d", &minutes, &seconds, &tenths) != 3)
    return -1;
  return minutes * 60000 + seconds * 1000 + tenths * 100;
}

// --- keys in the window -------------------------------------------------------------------------------

class KeysInTheWindow : public PlayerOnTheDesktop, public testing::WithParamInterface<KeySym> {};

// Each key's effect is what the progress line shows next; the quit key is the parameter.
TEST_P(KeysInTheWindow, PauseMuteSeekAndQuitAsInTheTerminal) {
  Player player(server_.Display(), {Media("minute.vob")});
  const Window window = StartPlaying(player);
  ASSERT_NE(window, 0u);

  client_->Press(window, XK_space);
  ASSERT_TRUE(player.Wrote("[paused")) << player.Output();
  client_->Press(window, XK_m);
  ASSERT_TRUE(player.Wrote("muted")) << player.Output();
  const int paused_at = LastPosition(player.Output(), "paused");
  client_->Press(window, XK_Right);
  EXPECT_TRUE(WaitFor([&] { return LastPosition(player.Output(), "paused") >= paused_at + 4500; }))
      << "paused at " << paused_at << " ms:\n" << player.Output();

  client_->Press(window, GetParam());
  const std::optional<int> status = player.Ended();
  ASSERT_TRUE(status.has_value()) << player.Output();
  EXPECT_EQ(*status, 3) << player.Output();
}

INSTANTIATE_TEST_SUITE_P(Desktop, KeysInTheWindow, testing::Values(XK_q, XK_Escape),
                         [](const testing::TestParamInfo<KeySym>& info) {
                           return std::string(XKeysymToString(info.param));
                         });

// --- the picture in a window of another size ---------------------------------------------------------

struct Resizing {
  const char* what;
  std::function<void(const Client&, Window)> act;
  LONG width, height;  // the client size it gives
};

void PrintTo(const Resizing& resizing, std::ostream* out) { *out << resizing.what; }

class WindowOfAnotherSize : public PlayerOnTheDesktop, public testing::WithParamInterface<Resizing> {};

// The picture fills the window but for a letterbox: lit to two opposite edges, the margins even.
TEST_P(WindowOfAnotherSize, ShowsTheWholePicture) {
  const Resizing& c = GetParam();
  Player player(server_.Display(), {Media("minute.vob")});
  const Window window = StartPlaying(player);
  ASSERT_NE(window, 0u);

  c.act(*client_, window);
  RECT rect{}, box{};
  ASSERT_TRUE(WaitFor([&] {
    rect = client_->OnScreen(window);
    return rect.right - rect.left == c.width && rect.bottom - rect.top == c.height;
  })) << "the window is " << rect.right - rect.left << "x" << rect.bottom - rect.top;
  constexpr LONG kSlack = 4;
  const auto whole = [&] {
    box = client_->LitBox(rect);
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    const bool across = box.left <= kSlack && box.right >= width - kSlack;
    const bool down = box.top <= kSlack && box.bottom >= height - kSlack;
    const bool even = std::abs(box.left - (width - box.right)) <= kSlack &&
                      std::abs(box.top - (height - box.bottom)) <= kSlack;
    return (across || down) && even;
  };
  EXPECT_TRUE(WaitFor(whole, 10s)) << "lit from (" << box.left << ", " << box.top << ") to (" << box.right << ", "
                                   << box.bottom << ") of " << c.width << "x" << c.height;
  client_->Press(window, XK_q);
  EXPECT_EQ(player.Ended(), 3) << player.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, WindowOfAnotherSize,
    testing::Values(Resizing{"ResizedThroughTheWindowManager",
                             [](const Client& c, Window w) {
                               XResizeWindow(c.X(), w, 800, 600);
                               XFlush(c.X());
                             },
                             800, 600},
                    // Monitor 0 of the server is 1280x720.
                    Resizing{"FullScreenKey", [](const Client& c, Window w) { c.Press(w, XK_f); }, 1280, 720}),
    [](const testing::TestParamInfo<Resizing>& info) { return std::string(info.param.what); });

// --- the card's TV output ---------------------------------------------------------------------------

TEST_F(PlayerOnTheDesktop, TheCardsTvOutputCoversTheLastMonitorBorderless) {
  int count = 0;
  XineramaScreenInfo* screens = XineramaQueryScreens(client_->X(), &count);
  RECT last{};
  if (count == 2)
    last = {screens[1].x_org, screens[1].y_org, screens[1].x_org + screens[1].width,
            screens[1].y_org + screens[1].height};
  if (screens) XFree(screens);
  ASSERT_EQ(count, 2);

  Player player(server_.Display(), {"--card", Media("minute.vob")});
  Window tv = 0;
  ASSERT_TRUE(WaitFor([&] { return (tv = client_->Named(kTvTitle)) != 0; })) << player.Output();
  RECT rect{};
  EXPECT_TRUE(WaitFor([&] {
    rect = client_->OnScreen(tv);
    return rect.left == last.left && rect.top == last.top && rect.right == last.right && rect.bottom == last.bottom;
  })) << "the TV output lies at (" << rect.left << ", " << rect.top << ") to (" << rect.right << ", " << rect.bottom
      << ")";
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(client_->X(), tv, &attributes));
  EXPECT_TRUE(attributes.override_redirect) << "no window manager's frame";
  std::set<int> colours;
  EXPECT_TRUE(WaitFor([&] { return (colours = ColoursAcross(server_.Display(), last)).size() >= 4; }))
      << "the picture on the last monitor: " << colours.size() << " colours";

  const Window window = client_->WindowOf(player.Pid(), "vodplay");
  ASSERT_NE(window, 0u);
  client_->CloseThroughTheWindowManager(window);
  EXPECT_EQ(player.Ended(), 3) << player.Output();
}

// With one monitor the TV output is a window of its own, framed by the window manager, that fits on a
// screen smaller than the card's picture.
TEST(PlayerOnASmallScreen, TheCardsTvOutputIsAWindowThatFitsOnTheScreen) {
  static XServer server;
  static WindowManager manager;
  static const std::string error = StartDesktop(server, manager, XServer::Monitors::Small);
  if (!error.empty()) GTEST_SKIP() << error;
  Client client(server.Display());
  ASSERT_NE(client.X(), nullptr);

  Player player(server.Display(), {"--card", Media("minute.vob")});
  Window tv = 0;
  ASSERT_TRUE(WaitFor([&] { return (tv = client.Named(kTvTitle)) != 0; })) << player.Output();
  const RECT screen{0, 0, 640, 480};
  RECT rect{};
  XWindowAttributes attributes{};
  EXPECT_TRUE(WaitFor([&] {
    rect = client.OnScreen(tv);
    return XGetWindowAttributes(client.X(), tv, &attributes) && attributes.map_state == IsViewable &&
           rect.left >= screen.left && rect.top >= screen.top && rect.right <= screen.right &&
           rect.bottom <= screen.bottom;
  })) << "the TV output lies at (" << rect.left << ", " << rect.top << ") to (" << rect.right << ", " << rect.bottom
      << ")";
  EXPECT_FALSE(attributes.override_redirect) << "a window the window manager frames";
  std::set<int> colours;
  EXPECT_TRUE(WaitFor([&] { return (colours = ColoursAcross(server.Display(), rect)).size() >= 4; }))
      << "the picture in the TV output: " << colours.size() << " colours";

  const Window window = client.WindowOf(player.Pid(), "vodplay");
  ASSERT_NE(window, 0u);
  client.CloseThroughTheWindowManager(window);
  EXPECT_EQ(player.Ended(), 3) << player.Output();
}

}  // namespace
}  // namespace desktop_test
