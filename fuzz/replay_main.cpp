// A fuzz target without libFuzzer: each argument is a file or a directory of
// files, and every file is handed to the target as one input, the empty input
// first. The test suite runs every target this way over its seed corpus and
// its regression inputs (crashes found once, kept so they stay fixed).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  static const std::uint8_t nothing = 0;
  LLVMFuzzerTestOneInput(&nothing, 0);
  std::size_t inputs = 1;
  for (int i = 1; i < argc; ++i) {
    fs::path at(argv[i]);
    std::error_code ec;
    if (!fs::exists(at, ec)) continue;  // a target without regression inputs yet
    std::vector<fs::path> files;
    if (fs::is_directory(at, ec)) {
      for (const auto& entry : fs::directory_iterator(at)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(at);
    }
    for (const fs::path& file : files) {
      run_file(file);
      ++inputs;
    }
  }
  std::printf("%zu inputs, every property held\n", inputs);
  return 0;
}
