// The single-instance guard with real lock files and sockets, no display. Each InstanceGuard
// stands for one launch: an flock() lock belongs to an open file, so two guards in one process
// contend for it exactly as two processes do.
#include "backends/posix/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "backends/posix/private_folder.hpp"
#include "support/temp_dir.hpp"

namespace morvane::backends::posix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Role = InstanceGuard::Role;

// Long enough never to run out on a loaded machine; only the test about an instance that never
// answers waits for its patience to pass.
constexpr auto kPatience = std::chrono::milliseconds(60s);

// The launches a primary was handed, gathered from its serving thread.
class Inbox {
 public:
  InstanceGuard::Deliver deliver() {
    return [this](Launch launch) {
      std::lock_guard lock(mutex_);
      launches_.push_back(std::move(launch));
    };
  }
  std::vector<Launch> launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Launch> launches_;
};

mode_t permissions(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A socket file at `path` that nobody listens on, as a crashed instance leaves it.
void leave_stale_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(LaunchMessage, CarriesEveryFieldAsItWas) {
  struct Row {
    const char* name;
    Launch launch;
  };
  const Row rows[] = {
      {"nothing at all", {{}, ""}},
      {"a plain launch", {{}, "/home/someone"}},
      {"the sign-in launch", {{"--startup"}, "/"}},
      {"awkward fields",
       {{"", "two words", "new\nline", "\xc3\xbcnicode", std::string("nul\0inside", 10)},
        "/tmp/with space"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(decode_launch(encode_launch(row.launch)), row.launch) << row.name;
  }
}

TEST(LaunchMessage, RefusesAnythingButOneWholeMessage) {
  const std::string whole = encode_launch({{"--startup"}, "/home/someone"});
  ASSERT_TRUE(decode_launch(whole).has_value());
  struct Row {
    const char* name;
    std::string bytes;
  };
  std::string no_fields = whole.substr(0, 4) + std::string(4, '\0');
  std::string wrong_magic = whole;
  wrong_magic[0] = 'X';
  std::string overlong_field = whole;
  overlong_field[8] = '\x7f';  // the folder's length, now past the end
  const Row rows[] = {
      {"empty", ""},
      {"wrong magic", wrong_magic},
      {"count cut short", whole.substr(0, 6)},
      {"no fields", no_fields},
      {"a field running past the end", overlong_field},
      {"the last byte missing", whole.substr(0, whole.size() - 1)},
      {"a byte after the end", whole + "x"},
      {"two messages", whole + whole},
      {"over the size limit", whole + std::string(kMaxLaunchBytes, 'x')},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(decode_launch(row.bytes).has_value()) << row.name;
  }
}

TEST(LaunchMessage, TooLongALaunchKeepsItsFolderAndLeadingArguments) {
  const Launch launch{{"first", std::string(kMaxLaunchBytes, 'a'), "last"}, "/home/someone"};
  const auto bytes = encode_launch(launch);
  EXPECT_LE(bytes.size(), kMaxLaunchBytes);
  const auto decoded = decode_launch(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->cwd, launch.cwd);
  EXPECT_EQ(decoded->args, std::vector<std::string>{"first"});
}

TEST(LaunchMessage, ThisLaunchIsThisProcesssOwn) {
  const auto argv = ::testing::internal::GetArgvs();  // as main() received them
  ASSERT_FALSE(argv.empty());
  const Launch launch = current_launch();
  EXPECT_EQ(launch.args, std::vector<std::string>(argv.begin() + 1, argv.end()));
  EXPECT_EQ(launch.cwd, fs::current_path().string());
}

TEST(PrivateFolder, PassesOverAnythingButThisUsersOwnFolder) {
  test_support::TempDir dir;
  test_support::write_file(dir.path() / "file", "a file, not a folder");
  fs::create_directory(dir.path() / "target");
  fs::create_symlink(dir.path() / "target", dir.path() / "link");
  struct Row {
    const char* name;
    fs::path candidate;
  };
  const Row passed_over[] = {
      {"a file", dir.path() / "file"},
      {"below a file", dir.path() / "file" / "app"},
      {"a symbolic link to a folder", dir.path() / "link"},
      {"a relative path", "relative/app"},
      {"nothing", ""},
  };
  for (const auto& row : passed_over) {
    const fs::path only[] = {row.candidate};
    const auto found = private_folder(only);
    ASSERT_FALSE(found.has_value()) << row.name;
    EXPECT_EQ(found.error().kind, platform::ErrorKind::kNotFound) << row.name;
  }

  const fs::path fallback = dir.path() / "cache" / "app";
  const fs::path in_order[] = {dir.path() / "file" / "app", dir.path() / "link", fallback};
  EXPECT_EQ(private_folder(in_order), fallback);
  EXPECT_EQ(permissions(fallback), 0700U);

  // This user's own folder left open to others is narrowed, not passed over.
  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  const fs::path just_open[] = {open};
  EXPECT_EQ(private_folder(just_open), open);
  EXPECT_EQ(permissions(open), 0700U);
}

TEST(InstanceGuard, ALaterLaunchIsHandedToTheRunningInstance) {
  test_support::TempDir dir;
  // No usable runtime folder: the guard settles on the next candidate, and so does every launch.
  test_support::write_file(dir.path() / "runtime", "");
  const fs::path folders[] = {dir.path() / "runtime" / "app", dir.path() / "cache" / "app"};
  Inbox inbox;
  {
    InstanceGuard running;
    ASSERT_EQ(running.claim(folders, {{}, "/"}, kPatience), Role::kPrimary);
    EXPECT_EQ(running.folder(), folders[1]);
    EXPECT_EQ(permissions(folders[1]), 0700U);
    ASSERT_TRUE(running.serve(inbox.deliver()));

    EXPECT_FALSE(running.serve(inbox.deliver())) << "served twice";

    const Launch later{{"--startup"}, "/home/someone"};
    InstanceGuard second;
    EXPECT_EQ(second.claim(folders, later, kPatience), Role::kHandedOver);
    // Taken before the launch was told so.
    EXPECT_EQ(inbox.launches(), std::vector<Launch>{later});
    EXPECT_FALSE(second.serve(inbox.deliver())) << "a handed-over launch served";
  }
  // The instance ended: the next launch is the instance again.
  InstanceGuard next;
  EXPECT_EQ(next.claim(folders, {{}, "/"}, kPatience), Role::kPrimary);
  EXPECT_EQ(inbox.launches().size(), 1U);
}

TEST(InstanceGuard, ASocketLeftByACrashedInstanceDoesNotStopTheNextStart) {
  test_support::TempDir dir;
  const fs::path folder = dir.path() / "app";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  leave_stale_socket(folder / "instance.sock");
  test_support::write_file(folder / "instance.lock", "");
  const fs::path folders[] = {folder};

  InstanceGuard restarted;
  ASSERT_EQ(restarted.claim(folders, {{}, "/"}, kPatience), Role::kPrimary);
  Inbox inbox;
  ASSERT_TRUE(restarted.serve(inbox.deliver()));
  InstanceGuard later;
  EXPECT_EQ(later.claim(folders, {{"again"}, "/"}, kPatience), Role::kHandedOver);
  EXPECT_EQ(inbox.launches().size(), 1U);
}

// Stands in for an instance that holds the lock but takes nothing: it is going away, or has
// not started to listen yet. It hangs up on everyone who asks.
class SilentInstance {
 public:
  explicit SilentInstance(const fs::path& folder) {
    lock_ = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder / "instance.sock").c_str());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 16), 0);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd watched{listener_, POLLIN, 0};
        if (::poll(&watched, 1, 20) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        ++asked_;
        ::close(client);
      }
    });
  }
  ~SilentInstance() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    release();
  }
  void release() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
  }
  [[nodiscard]] int asked() const { return asked_; }

 private:
  int lock_ = -1;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> asked_{0};
  std::thread thread_;
};

TEST(InstanceGuard, AnInstanceThatTakesNothingIsAskedAgainAndNeverJoined) {
  test_support::TempDir dir;
  const fs::path folder = dir.path() / "app";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const fs::path folders[] = {folder};
  SilentInstance silent(folder);

  // While the lock is held, a launch neither starts nor counts as handed over.
  InstanceGuard refused;
  const auto outcome = refused.claim(folders, {{}, "/"}, 300ms);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, platform::ErrorKind::kTimedOut);

  // A launch keeps asking while the lock is held, and becomes the instance once its holder is
  // gone.
  std::optional<std::expected<Role, platform::Error>> waited;
  std::atomic<bool> finished{false};
  InstanceGuard waiting;
  const int asked_before = silent.asked();
  std::thread launch([&] {
    waited = waiting.claim(folders, {{}, "/"}, kPatience);
    finished = true;
  });
  while (silent.asked() < asked_before + 2 && !finished) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(finished) << "the launch stopped asking while the lock was held";
  silent.release();
  launch.join();
  ASSERT_TRUE(waited.has_value());
  EXPECT_EQ(*waited, Role::kPrimary);
}

// Another program of the user's opens connections to the guard's socket and says nothing, or
// starts a launch and never ends it: a real launch is taken all the same, within its patience.
TEST(InstanceGuard, PeersThatSayNothingDelayNoRealLaunch) {
  test_support::TempDir dir;
  const fs::path folders[] = {dir.path() / "app"};
  Inbox inbox;
  InstanceGuard running;
  ASSERT_EQ(running.claim(folders, {{}, "/"}, kPatience), Role::kPrimary);
  ASSERT_TRUE(running.serve(inbox.deliver()));

  const fs::path socket_path = running.folder() / "instance.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path.c_str());
  std::vector<int> silent;
  // More than the guard reads at once, so that some wait to be accepted behind the others.
  for (int i = 0; i < 200; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    silent.push_back(fd);
  }
  // Half a launch, and then nothing.
  const std::string half = encode_launch({{"half"}, "/"}).substr(0, 6);
  ASSERT_EQ(::send(silent.back(), half.data(), half.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(half.size()));

  // Sixteen silent peers read one after another would already outlast this.
  const Launch real{{"--startup"}, "/home/someone"};
  InstanceGuard later;
  EXPECT_EQ(later.claim(folders, real, std::chrono::seconds(20)), Role::kHandedOver);
  EXPECT_EQ(inbox.launches(), std::vector<Launch>{real});
  for (const int fd : silent) ::close(fd);
}

// A user's program may leave anything at the lock's path. What cannot serve as the lock is
// replaced, or the next folder is used; nothing is ever followed.
TEST(InstanceGuard, ALockThatCannotBeUsedIsReplacedOrPassedOverNeverFollowed) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& lock, const fs::path& outside)> leave;
    bool next_folder;  // the lock cannot be replaced: the next folder is the instance's
  };
  const Row rows[] = {
      {"a link to a file of the user's",
       [](const fs::path& lock, const fs::path& outside) {
         test_support::write_file(outside, "precious");
         fs::create_symlink(outside, lock);
       },
       false},
      {"a link to nothing",
       [](const fs::path& lock, const fs::path& outside) { fs::create_symlink(outside, lock); },
       false},
      {"a link to a folder",
       [](const fs::path& lock, const fs::path& outside) {
         fs::create_directory(outside);
         fs::create_directory_symlink(outside, lock);
       },
       false},
      {"a pipe", [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0600); },
       false},
      {"an empty folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); },
       false},
      {"a folder with something in it",
       [](const fs::path& lock, const fs::path&) {
         fs::create_directory(lock);
         test_support::write_file(lock / "kept", "kept");
       },
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::TempDir dir;
    const fs::path folders[] = {dir.path() / "first", dir.path() / "second"};
    ASSERT_EQ(::mkdir(folders[0].c_str(), 0700), 0);
    const fs::path lock = folders[0] / "instance.lock";
    const fs::path outside = dir.path() / "outside";
    row.leave(lock, outside);
    const auto outside_before = fs::symlink_status(outside).type();

    Inbox inbox;
    InstanceGuard running;
    ASSERT_EQ(running.claim(folders, {{}, "/"}, kPatience), Role::kPrimary);
    EXPECT_EQ(running.folder(), folders[row.next_folder ? 1 : 0]);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(running.folder() / "instance.lock")));
    // Nothing the link named was made, changed or removed.
    EXPECT_EQ(fs::symlink_status(outside).type(), outside_before);
    if (outside_before == fs::file_type::regular) {
      EXPECT_EQ(test_support::read_file(outside), "precious");
    }
    if (row.next_folder) {
      EXPECT_EQ(test_support::read_file(lock / "kept"), "kept");
    }

    // And it is a lock every launch finds.
    ASSERT_TRUE(running.serve(inbox.deliver()));
    InstanceGuard later;
    EXPECT_EQ(later.claim(folders, {{"again"}, "/"}, kPatience), Role::kHandedOver);
    EXPECT_EQ(inbox.launches().size(), 1U);
  }
}

TEST(InstanceGuard, SimultaneousLaunchesLeaveExactlyOneInstance) {
  test_support::TempDir dir;
  const fs::path folders[] = {dir.path() / "app"};
  constexpr int kLaunches = 24;
  Inbox inbox;
  std::vector<std::unique_ptr<InstanceGuard>> guards;
  for (int i = 0; i < kLaunches; ++i) guards.push_back(std::make_unique<InstanceGuard>());
  std::vector<std::optional<std::expected<Role, platform::Error>>> roles(kLaunches);
  std::latch start(kLaunches);
  std::vector<std::thread> launches;
  for (int i = 0; i < kLaunches; ++i) {
    launches.emplace_back([&, i] {
      const auto index = static_cast<std::size_t>(i);
      start.arrive_and_wait();
      roles[index] = guards[index]->claim(folders, {{std::to_string(i)}, "/"}, kPatience);
      if (*roles[index] == Role::kPrimary) {
        EXPECT_TRUE(guards[index]->serve(inbox.deliver()));
      }
    });
  }
  for (auto& launch : launches) launch.join();

  std::set<std::string> expected_args;
  int primaries = 0;
  for (int i = 0; i < kLaunches; ++i) {
    const auto& role = roles[static_cast<std::size_t>(i)];
    ASSERT_TRUE(role.has_value() && role->has_value()) << "launch " << i;
    if (**role == Role::kPrimary) {
      ++primaries;
    } else {
      expected_args.insert(std::to_string(i));
    }
  }
  EXPECT_EQ(primaries, 1);
  std::set<std::string> delivered_args;
  for (const auto& launch : inbox.launches()) delivered_args.insert(launch.args.at(0));
  EXPECT_EQ(delivered_args, expected_args);
  EXPECT_EQ(inbox.launches().size(), static_cast<std::size_t>(kLaunches - 1));
}

}  // namespace
}  // namespace morvane::backends::posix
