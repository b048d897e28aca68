// Due notifications on the desktop: through libnotify to a notification service on a
// private session bus (a dbus-daemon started by the test, and a small notification service
// of the test's own on it), and the log when there is no session bus. Skipped where
// dbus-daemon is not installed.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Settings.h"
#include "engine/sim/FreedesktopNotifier.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

// Runs the notifier against a real D-Bus daemon started for the test, with a recording service
// that owns the notification name on it. A test finds the daemon, starts the bus, puts the service
// on it and then points DBUS_SESSION_BUS_ADDRESS at the bus before it creates the notifier. The
// service answers on its own thread and shares its records with the test under a mutex. The other
// tests leave out the service or the bus itself and expect the notification in the log.
extern char** environ;

namespace tw {
namespace {

using namespace std::chrono_literals;

// Sets an environment variable for the test's lifetime and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The value is copied at once, because the pointer from getenv may no longer hold after setenv
    // or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    // A variable that was absent before is removed again, since an empty value is not the same as
    // none.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Kept as a bare pointer, so the name must outlive the object. The callers pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Tries the PATH folders in order and returns the full path of the first executable match, or
// nullopt. The full path matters because posix_spawn does not search PATH itself.
std::optional<std::string> FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = dirs.find(':', start);
    // With "/usr/bin:/bin" the first colon is at 8, so the first folder is characters 0 to 7 and
    // the next search starts at 9. No colon follows, and substr cuts the oversized length at the
    // end of the string.
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// What the test's notification service received.
struct Received {
  std::string appName, summary, body;
  int imageWidth = 0, imageHeight = 0;
};

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// A session bus of the test's own: no services to start on demand, so only what the test
// puts on it answers. The daemon is stopped with the object.
class PrivateBus {
 public:
  // Writes a configuration that listens on a socket inside the folder, starts the daemon with it
  // and waits for the socket to appear. Failure does not throw; callers must check up().
  PrivateBus(const std::string& daemon, const std::filesystem::path& folder)
      : address_("unix:path=" + (folder / "bus").string()) {
    const std::filesystem::path config = folder / "bus.conf";
    WriteFileBytes(config, "<busconfig><type>session</type><listen>" + address_ +
                               "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                               "<allow own=\"*\"/></policy></busconfig>");
    // With --nofork the spawned process stays the daemon itself, so pid_ is the right process to
    // stop later.
    std::vector<std::string> args = {daemon, "--config-file=" + config.string(), "--nofork", "--nopidfile"};
    std::vector<char*> argv;
    // argv points into the strings of args, so it is filled after args is complete, and args must
    // live until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    // Waits up to 500 times 10 ms, about 5 seconds, and stops early once the socket file exists. A
    // failed spawn leaves pid_ at 0 and skips the wait.
    for (int i = 0; i < 500 && pid_ > 0 && !std::filesystem::exists(folder / "bus"); ++i)
      std::this_thread::sleep_for(10ms);
    up_ = pid_ > 0 && std::filesystem::exists(folder / "bus");
  }
  ~PrivateBus() {
    // The check matters: kill with pid 0 would signal the test's own process group. waitpid then
    // collects the ended child so that no zombie stays behind.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would stop and wait for the same process a second time.
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool up() const { return up_; }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = 0;
  bool up_ = false;
};

// A notification service on `address` that records what it is asked, for as long as the
// object lives.
class RecordingNotificationService {
 public:
  // Starts the server thread and blocks until Serve reports success or failure, for at most 5
  // seconds. Callers check ready() before relying on the service.
  explicit RecordingNotificationService(std::string address) : address_(std::move(address)) {
    server_ = std::thread([this] { Serve(); });
    std::unique_lock lock(mutex_);
    // The predicate also covers a server that reported before this wait began, when its
    // notification would otherwise be missed.
    changed_.wait_for(lock, 5s, [&] { return ready_ || failed_; });
  }
  ~RecordingNotificationService() {
    if (loop_) g_main_loop_quit(loop_);
    if (server_.joinable()) server_.join();
  }

  bool ready() const { return ready_; }
  // Returns a copy made under the lock, because the server thread may append while the test reads.
  std::vector<Received> notifications() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::vector<unsigned> closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  // Body of the server thread: connects, registers the object, asks for the name, reports the
  // outcome and then dispatches calls until the loop is quit. Failure skips the loop and goes
  // straight to the cleanup.
  void Serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread default at registration.
    // Pushing it first makes OnCall run on this thread's loop.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    // The message bus flag makes GDBus perform the Hello exchange, without which the daemon would
    // not accept further calls from this connection.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&RecordingNotificationService::OnCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that finds the name also
    // finds something to answer it. A registration id of 0 means failure.
    bool ok = bus && node &&
              g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                                this, nullptr, nullptr) > 0;
    if (ok) {
      GVariant* reply =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      ok = reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    // Created before ready_ is set under the lock, so a constructor that sees ready_ also sees the
    // loop pointer.
    loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      ready_ = ok;
      failed_ = !ok;
    }
    changed_.notify_all();
    if (ok) g_main_loop_run(loop_);
    if (error) g_error_free(error);
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Static because GLib calls it through a C function pointer. The object comes back through the
  // user data given at registration.
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<RecordingNotificationService*>(data);
    const std::string name = method;
    if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "test-notifier", "tarnwick", "1.0", "1.2"));
    } else if (name == "GetCapabilities") {
      // The "^as" format reads a C array of strings up to its null entry, so the nullptr is
      // required.
      const gchar* caps[] = {"body", "body-images", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "Notify") {
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      gint32 timeout = 0;
      GVariant* actions = nullptr;
      GVariant* hints = nullptr;
      // "&s" lends pointers into the message, while "@as" and "@a{sv}" hand over references that
      // are released below.
      g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                    &timeout);
      // Copies the borrowed strings, since they do not outlive the message.
      Received r{app, summary, body};
      // The structure starts with width and height, the two values kept here. Without the hint
      // both stay 0, which tells a notification without a picture from one with it.
      if (GVariant* image = g_variant_lookup_value(hints, "image-data", G_VARIANT_TYPE("(iiibiiay)"))) {
        gint32 w = 0, h = 0;
        g_variant_get_child(image, 0, "i", &w);
        g_variant_get_child(image, 1, "i", &h);
        r.imageWidth = w;
        r.imageHeight = h;
        g_variant_unref(image);
      }
      g_variant_unref(actions);
      g_variant_unref(hints);
      guint32 id = 0;
      {
        std::lock_guard lock(self->mutex_);
        self->received_.push_back(r);
        // The id is the number of notifications so far, so the first gets 1. That is the id
        // expected in closed() after HideAll.
        id = static_cast<guint32>(self->received_.size());
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      {
        std::lock_guard lock(self->mutex_);
        self->closed_.push_back(id);
      }
      // The method has no result, but an empty reply is still needed, or a waiting caller would
      // block until its time-out.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::string address_;
  std::thread server_;
  GMainLoop* loop_ = nullptr;
  // Guards the two record lists and the start-up flags that the server thread sets; mutable so
  // that the const getters can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool failed_ = false;
  std::vector<Received> received_;
  std::vector<unsigned> closed_;
};

TEST(FreedesktopNotifier, ShowsDueNotificationsWithTheirBannerThroughTheSessionBus) {
  const std::optional<std::string> daemon = FindProgram("dbus-daemon");
  if (!daemon) GTEST_SKIP() << "dbus-daemon is not installed";
  TempDir folder;
  PrivateBus bus(*daemon, folder.path());
  ASSERT_TRUE(bus.up()) << "the private session bus did not start";
  RecordingNotificationService service(bus.address());
  ASSERT_TRUE(service.ready()) << "the test's notification service did not start";
  // Declared last, so on the way out the environment is restored first, then the service ends,
  // then the bus, and finally the folder with the socket.
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());

  Picture banner;
  banner.width = 4;
  banner.height = 2;
  // Four bytes for each of the 4 by 2 pixels, 32 in all.
  banner.rgba.assign(4 * 2 * 4, 200);
  {
    FreedesktopNotifier notifier("Tarnwick");
    notifier.Show({2, "The bottles are back!", "Come back", banner});
    // Waits for the pending work to finish before reading the count, and again after HideAll so
    // that the close has reached the service.
    notifier.WaitIdle();
    ASSERT_EQ(notifier.shownCount(), 1);
    notifier.HideAll();
    notifier.WaitIdle();
  }
  const std::vector<Received> shown = service.notifications();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].appName, "Tarnwick");
  EXPECT_EQ(shown[0].summary, "The bottles are back!");
  EXPECT_EQ(shown[0].body, "Come back");
  EXPECT_EQ(shown[0].imageWidth, 4);
  EXPECT_EQ(shown[0].imageHeight, 2);
  EXPECT_EQ(service.closed(), std::vector<unsigned>{1u}) << "hiding takes the shown notification away";
}

TEST(FreedesktopNotifier, BusWithoutANotificationServiceFallsBackToTheLog) {
  const std::optional<std::string> daemon = FindProgram("dbus-daemon");
  if (!daemon) GTEST_SKIP() << "dbus-daemon is not installed";
  TempDir folder;
  PrivateBus bus(*daemon, folder.path());
  ASSERT_TRUE(bus.up()) << "the private session bus did not start";
  {
    // The bus accepts connections but nobody owns the notification name, a different case from
    // having no bus at all.
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address());
    LogCapture log;
    {
      FreedesktopNotifier notifier("Tarnwick");
      notifier.Show({2, "The bottles are back!", "Come back", {}});
      notifier.WaitIdle();
      // A notification that went to the log does not count as shown.
      EXPECT_EQ(notifier.shownCount(), 0);
    }
    EXPECT_TRUE(log.Contains("no notification service answers")) << log.Text();
    EXPECT_TRUE(log.Contains("notification 2 is due: \"The bottles are back!\"")) << log.Text();
  }
}

TEST(FreedesktopNotifier, WithoutASessionBusDueNotificationsGoToTheLog) {
  TempDir runtime;  // a runtime folder with no bus socket in it
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  // Clearing the address alone is not enough, because a session bus can also be found through a
  // socket named bus in the runtime folder.
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());
  Settings::Get().ResetToDefaults();
  LogCapture log;
  std::unique_ptr<NotificationPresenter> presenter = MakeDesktopNotificationPresenter("Tarnwick");
  // The cast succeeds for the log presenter alone, so this checks which kind was chosen and not
  // just that one exists.
  EXPECT_NE(dynamic_cast<LogNotificationPresenter*>(presenter.get()), nullptr);
  EXPECT_TRUE(log.Contains("no session bus")) << log.Text();
  presenter->Show({2, "The bottles are back!", "Come back", {}});
  EXPECT_TRUE(log.Contains("[notifications] notification 2 is due: \"The bottles are back!\" - \"Come back\""));
}

}  // namespace
}  // namespace tw
