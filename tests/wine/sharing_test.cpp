// Clipboard and files between the Linux corvane and corvane.exe under Wine, over TLS 1.3
// on 127.0.0.1: the Linux side is the server "desk", the Wine side its client "winbox".
//
//   Clipboard: xclip copies and pastes on the Linux display; the probe program puts and
//   reads the Win32 clipboard with the system calls alone.
//   Files: `corvane send` reaches the instance that holds the control port
//   127.0.0.1:24851. Both sides run on one computer, so only one of them holds it: the
//   one started first. The cases share one running pair and restart it in the other
//   order only for a send from the Wine side.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <random>
#include <thread>
#include <tuple>

#include "corvane/core/sha256.hpp"
#include "corvane/testing/clip_images.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/xclip.hpp"
#include "harness/net.hpp"
#include "wine_machines.hpp"

namespace corvane::wine {
namespace {

namespace fs = std::filesystem;
using testing::noise_image;
using testing::png_pixels;
using testing::png_text;
constexpr auto WAIT = Machines::WAIT;
constexpr const char* CONTROL_PORT_TAKEN = "control socket unavailable";
constexpr int CONTROL_PORT = 24851;

// Which side's instance holds the control port.
enum class Holder { linux_side, wine_side };

class SharingPair : public Machines {
 public:
  SharingPair() {
    start_machines();
    const std::string linux_fp = linux_fingerprint(linux_dir);
    const std::string wine_fp = wine_fingerprint();
    fs::create_directories(linux_downloads());
    fs::create_directories(wine_downloads());
    testing::write_file(
        linux_dir / "corvane.toml",
        server_toml("desk", "winbox", wine_fp) + "[files]\ndownload_dir = \"" + linux_downloads().string() + "\"\n");
    testing::write_file(wine_dir / "corvane.toml", client_toml("winbox", linux_fp) + "[files]\ndownload_dir = '" +
                                                       windows_path(wine_downloads()) + "'\n");
  }

  fs::path linux_downloads() const { return linux_dir / "downloads"; }
  fs::path wine_downloads() const { return wine_dir / "downloads"; }

  // Both sides running and connected, the control port held by `holder`'s instance.
  void connect(Holder holder) {
    if (holder_ == holder && linux_.running() && wine_.running()) return;
    linux_.kill();
    wine_.kill();
    holder_.reset();
    wait_for_port(false, "127.0.0.1:24851 is held by another program");
    const std::size_t l = linux_log.lines().size(), w = wine_log.lines().size();
    const auto start_linux_side = [&] { linux_ = start_linux(linux_dir, "linux"); };
    const auto start_wine_side = [&] { wine_ = start_wine_corvane(); };
    if (holder == Holder::linux_side) {
      start_linux_side();
      wait_for_port(true, "the Linux side does not listen on 127.0.0.1:24851");
      start_wine_side();
    } else {
      start_wine_side();
      wait_for_port(true, "the Wine side does not listen on 127.0.0.1:24851");
      start_linux_side();
    }
    expect(linux_log, "client 'winbox' connected from ", l);
    expect(wine_log, "connected to server 'desk'", w);
    // The other side found the port taken: the one that holds it is ours.
    const auto& [mine, from_mine, other, from_other] = holder == Holder::linux_side
                                                           ? std::tuple(&linux_log, l, &wine_log, w)
                                                           : std::tuple(&wine_log, w, &linux_log, l);
    expect(*other, CONTROL_PORT_TAKEN, from_other);
    if (mine->find(CONTROL_PORT_TAKEN, from_mine)) throw std::runtime_error("the control port was taken before us");
    holder_ = holder;
  }

  // A file of `size` bytes of noise.
  fs::path make_file(const std::string& name, std::size_t size, unsigned seed) const {
    std::string bytes(size, '\0');
    std::minstd_rand rng(seed);
    for (char& c : bytes) c = static_cast<char>(rng());
    const fs::path path = root.path() / name;
    testing::write_file(path, bytes);
    return path;
  }

 private:
  void wait_for_port(bool listening, const std::string& otherwise) {
    if (!testing::eventually([&] { return e2e::tcp_listening(CONTROL_PORT) == listening; }, 10s))
      throw std::runtime_error(otherwise);
  }

  e2e::CorvaneProcess linux_, wine_;
  std::optional<Holder> holder_;
};

class Sharing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      pair_ = std::make_unique<SharingPair>();
    } catch (const std::exception& e) {
      start_error_ = e.what();
    }
  }
  static void TearDownTestSuite() { pair_.reset(); }

  void TearDown() override {
    if (HasFailure() && pair_) std::printf("%s", pair_->report().c_str());
  }

  SharingPair& pair() {
    if (!pair_) throw std::runtime_error("the machines did not start: " + start_error_);
    return *pair_;
  }

  // A run of the probe program.
  testing::RunResult probe(const std::vector<std::string>& args) {
    return pair().wine->run(pair().wine->probe_exe(), args, WAIT + 10s);
  }

  // Pastes `target` on the Linux display until `pred` holds for it or WAIT passes.
  std::optional<std::string> paste_on_linux_until(const std::string& target,
                                                  const std::function<bool(const std::optional<std::string>&)>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    std::optional<std::string> got;
    do {
      got = testing::xclip_paste(pair().linux_display->name(), target, 5s);
      if (pred(got)) return got;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return got;
  }

  static std::unique_ptr<SharingPair> pair_;
  static std::string start_error_;
};

std::unique_ptr<SharingPair> Sharing::pair_;
std::string Sharing::start_error_;

std::string without_cr(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST_F(Sharing, TextCopiedOnLinuxIsPastedUnderWineAndTextCopiedUnderWineOnLinux) {
  pair().connect(Holder::linux_side);
  const std::string from_linux = "copied on the desk: Gr\u00fc\u00dfe \u20ac \u65e5\u672c";
  testing::XclipCopy on_linux(pair().linux_display->name(), "UTF8_STRING", from_linux, pair().root.path());
  const auto pasted = probe({"clip-wait-text", from_linux, std::to_string(WAIT.count() / 1000)});
  EXPECT_EQ(pasted.exit_code(), 0) << describe(pasted);

  const std::string from_wine = "copied on winbox: \u00e4\u00f6\u00fc \u00a7 \u0416";
  const auto put = probe({"clip-put-text", from_wine});
  ASSERT_EQ(put.exit_code(), 0) << describe(put);
  EXPECT_EQ(paste_on_linux_until("UTF8_STRING", [&](const auto& got) { return got == from_wine; }), from_wine);
}

TEST_F(Sharing, ImagesTravelAsPngBothWays) {
  pair().connect(Holder::linux_side);
  const RgbaImage from_linux = noise_image(40, 30, 1);
  testing::XclipCopy on_linux(pair().linux_display->name(), "image/png", png_text(from_linux), pair().root.path());
  const fs::path got_png = pair().root.path() / "pasted-under-wine.png";
  const auto pasted = probe({"clip-wait-png", windows_path(got_png), std::to_string(WAIT.count() / 1000)});
  ASSERT_EQ(pasted.exit_code(), 0) << describe(pasted);
  EXPECT_EQ(png_pixels(testing::read_file(got_png)), from_linux);

  const RgbaImage from_wine = noise_image(33, 17, 2);
  const fs::path put_png = pair().root.path() / "copied-under-wine.png";
  testing::write_file(put_png, png_text(from_wine));
  const auto put = probe({"clip-put-png", windows_path(put_png)});
  ASSERT_EQ(put.exit_code(), 0) << describe(put);
  const auto pasted_png =
      paste_on_linux_until("image/png", [&](const auto& got) { return png_pixels(got) == from_wine; });
  EXPECT_EQ(png_pixels(pasted_png), from_wine);
}

TEST_F(Sharing, SendFromLinuxArrivesWholeUnderWine) {
  pair().connect(Holder::linux_side);
  const fs::path file = pair().make_file("from desk.bin", 2'500'009, 3);
  testing::ProcessOptions o;
  o.argv = {Machines::e2e_program(), "send", file.string(), "--to", "winbox"};
  o.env = pair().linux_env();
  const auto sent = testing::run_program(o, 60s, pair().root.path());
  ASSERT_EQ(sent.exit_code(), 0) << describe(sent);
  EXPECT_EQ(sent.out, "sent 2500009 bytes to winbox\n");
  const fs::path arrived = pair().wine_downloads() / "from desk.bin";
  ASSERT_TRUE(fs::exists(arrived)) << "nothing in " << pair().wine_downloads();
  EXPECT_EQ(sha256_hex(testing::read_file(arrived)), sha256_hex(testing::read_file(file)));
}

TEST_F(Sharing, SendUnderWineArrivesWholeOnLinux) {
  pair().connect(Holder::wine_side);
  const fs::path file = pair().make_file("from winbox.bin", 1'700'021, 4);
  const auto sent = pair().wine->corvane({"send", windows_path(file)}, 60s);
  ASSERT_EQ(sent.exit_code(), 0) << describe(sent);
  EXPECT_EQ(without_cr(sent.out), "sent 1700021 bytes to server\n");
  const fs::path arrived = pair().linux_downloads() / "from winbox.bin";
  ASSERT_TRUE(fs::exists(arrived)) << "nothing in " << pair().linux_downloads();
  EXPECT_EQ(sha256_hex(testing::read_file(arrived)), sha256_hex(testing::read_file(file)));
}

}  // namespace
}  // namespace corvane::wine
