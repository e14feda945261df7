// Command-line window onto the installer signature check, for comparing it with the minisign tool
// on the same files.
//
//   signature_probe PUBLIC_KEY_FILE FILE SIGNATURE_FILE
//
// The key and signature files are the text files minisign writes. They are base64-encoded here,
// as the update channel and the build deliver them, and the updater's own verify_minisign decides.
// The signature is known before the installer's first byte (it comes with the manifest), so for a
// prehashed one FILE is hashed in the pieces a transfer delivers and the digest handed over; any
// other signature is given the file alone, as nothing needs hashing ahead for it. Prints
// {"valid":true} or {"valid":false} and exits 0 either way; a usage error (argument count, a file
// that cannot be read) exits 2.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "support/base64.hpp"
#include "updates/minisign.hpp"

namespace {

constexpr int kUsageError = 2;
// What one write callback of the HTTPS transport hands over at the most.
constexpr std::size_t kTransferPiece = 16 * 1024;

// A regular file's bytes, mapped rather than copied: the probe should cost what the check costs,
// not what reading 100 MiB into fresh memory costs.
class MappedFile {
 public:
  static std::optional<MappedFile> open(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    MappedFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return std::nullopt;
    }
    file.size_ = static_cast<std::size_t>(info.st_size);
    if (file.size_ > 0) {
      void* data = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (data == MAP_FAILED) {
        ::close(fd);
        return std::nullopt;
      }
      file.data_ = static_cast<const std::uint8_t*>(data);
    }
    ::close(fd);
    return file;
  }
  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile() = default;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

int usage(const char* problem) {
  std::fprintf(stderr,
               "signature_probe: %s\nusage: signature_probe PUBLIC_KEY_FILE FILE SIGNATURE_FILE\n",
               problem);
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage("three files expected");
  const auto key = MappedFile::open(argv[1]);
  if (!key) return usage("cannot read the public key file");
  const auto file = MappedFile::open(argv[2]);
  if (!file) return usage("cannot read the file");
  const auto signature = MappedFile::open(argv[3]);
  if (!signature) return usage("cannot read the signature file");

  namespace updates = morvane::updates;
  const std::span<const std::uint8_t> bytes = file->bytes();
  const std::string signature_b64 = morvane::test_support::base64(signature->bytes());
  const std::string key_b64 = morvane::test_support::base64(key->bytes());
  const auto parsed = updates::parse_signature(
      {reinterpret_cast<const char*>(signature->bytes().data()), signature->bytes().size()});
  bool valid = false;
  if (parsed && parsed->algorithm == updates::SignatureAlgorithm::kPrehashed) {
    updates::FileDigest digest;
    for (std::size_t offset = 0; offset < bytes.size(); offset += kTransferPiece) {
      digest.update(bytes.subspan(offset, std::min(kTransferPiece, bytes.size() - offset)));
    }
    valid = updates::verify_minisign(bytes, digest.finish(), signature_b64, key_b64).has_value();
  } else {
    valid = updates::verify_minisign(bytes, signature_b64, key_b64).has_value();
  }
  std::puts(valid ? "{\"valid\":true}" : "{\"valid\":false}");
  return 0;
}
