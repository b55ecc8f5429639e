// Writes the end-to-end benchmark's trees, the same bytes on every run:
//
//   make_bench_tree DEST text|binary TOTAL_MB
//   make_bench_tree DEST small FILE_COUNT
//
// text and binary: 24 files of 1 to 10 parts in 24, their sizes adding up to
// TOTAL_MB MiB, spread over three folders, with the decoder tests' text-like
// or binary sample contents. small: FILE_COUNT files of 512 to 8192 bytes,
// 100 to a folder, text-like and binary in turn, where the cost of each file
// outweighs that of its bytes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decoder/sample_data.h"

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (out) return true;
  std::fprintf(stderr, "make_bench_tree: cannot write %s\n", path.c_str());
  return false;
}

int MakeSmallFiles(const fs::path& destination, long count) {
  std::uint32_t state = 12345;  // a fixed linear congruential sequence of sizes
  for (long i = 0; i < count; ++i) {
    const fs::path folder = destination / ("folder" + std::to_string(i / 100));
    if (i % 100 == 0) fs::create_directories(folder);
    state = state * 1664525u + 1013904223u;
    const std::size_t size = 512 + (state >> 8) % (8192 - 512 + 1);
    const auto kind = i % 2 ? decoder_test::SampleKind::Binary : decoder_test::SampleKind::Text;
    const fs::path path = folder / ("small" + std::to_string(i) + (i % 2 ? ".dat" : ".txt"));
    if (!WriteFile(path, decoder_test::MakeSample(kind, size, static_cast<std::uint32_t>(i + 1)))) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_bench_tree DEST text|binary TOTAL_MB\n"
                         "       make_bench_tree DEST small FILE_COUNT\n");
    return 2;
  }
  const fs::path destination = argv[1];
  const std::string kindName = argv[2];
  if (kindName == "small") {
    const long count = std::atol(argv[3]);
    if (count <= 0) {
      std::fprintf(stderr, "make_bench_tree: want a file count above 0\n");
      return 2;
    }
    return MakeSmallFiles(destination, count);
  }
  const double totalBytes = std::atof(argv[3]) * 1048576.0;
  if ((kindName != "text" && kindName != "binary") || totalBytes <= 0) {
    std::fprintf(stderr, "make_bench_tree: want text or binary and a size above 0\n");
    return 2;
  }
  const auto kind =
      kindName == "text" ? decoder_test::SampleKind::Text : decoder_test::SampleKind::Binary;
  constexpr int kFileCount = 24;
  // Weights 1..10 in a fixed mixed order, scaled to the total.
  int weights[kFileCount];
  int weightSum = 0;
  for (int i = 0; i < kFileCount; ++i) weightSum += weights[i] = 1 + (i * 7) % 10;
  for (int i = 0; i < kFileCount; ++i) {
    const fs::path folder = destination / ("part" + std::to_string(i % 3));
    fs::create_directories(folder);
    const auto size = static_cast<std::size_t>(totalBytes * weights[i] / weightSum);
    const std::vector<std::uint8_t> bytes = decoder_test::MakeSample(kind, size, i + 1);
    const fs::path path = folder / (kindName + std::to_string(i) + (i % 2 ? ".dat" : ".doc"));
    if (!WriteFile(path, bytes)) return 1;
  }
  return 0;
}
