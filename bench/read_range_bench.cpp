// bench/read_range_bench.cpp — read_range of 8 MiB against a plain open + read() + close of the
// same bytes, both from the page cache, in one run. Usage: read_range_bench [FILE]
// (default: an 8 MiB file made under /tmp and removed afterwards).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "lib/book_files.h"
#include "timing.h"

namespace {

constexpr std::size_t kLength = 8 * 1024 * 1024;

// What a caller does without the command: one buffer, one open, reads until done.
std::size_t plain_read(const std::string &path, std::uint8_t *buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::size_t filled = 0;
  while (filled < kLength) {
    const ssize_t got = ::read(fd, buffer + filled, kLength - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return filled;
}

}  // namespace

int main(int argc, char **argv) {
  std::string path = argc > 1 ? argv[1] : "/tmp/chaekpyeolchim-read-range-bench.bin";
  const bool made_here = argc <= 1;
  if (made_here) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31);
    for (int i = 0; i < 8; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  constexpr int kRounds = 100;
  std::size_t sink = 0;
  const double plain = bench::median_ms(kRounds, [&] {
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kLength]);
    sink += plain_read(path, buffer.get());
  });
  // The floor for any reply held in host::Bytes, a std::vector that zero-fills what it allocates.
  const double into_vector = bench::median_ms(kRounds, [&] {
    host::Bytes buffer(kLength);
    sink += plain_read(path, buffer.data());
  });
  const double command = bench::median_ms(kRounds, [&] {
    auto bytes = host::read_range(path, 0, kLength);
    if (!bytes) throw std::runtime_error(bytes.error());
    sink += bytes.value().size();
  });
  if (made_here) ::unlink(path.c_str());
  std::printf("read_range 8 MiB: %.3f ms (median of %d)\n", command, kRounds);
  std::printf("plain read() 8 MiB: %.3f ms (median of %d)\n", plain, kRounds);
  std::printf("plain read() 8 MiB into a new host::Bytes: %.3f ms (median of %d)\n", into_vector, kRounds);
  std::printf("ratio read_range / read(): %.2f\n", command / plain);
  std::printf("ratio read_range / read() into host::Bytes: %.2f\n", command / into_vector);
  return sink == 0;
}
