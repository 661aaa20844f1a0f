// Text of a generated 100-page PDF, beside pdftotext reading the same file (the reference; it
// also starts a process and writes its output file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "documents/extract_text.h"
#include "documents/pdf_fixture.h"

namespace {

// Writes a PDF of 100 pages with 48 lines each into a temporary directory, then times extract_text
// and the pdftotext program on that one file. Both benchmarks reach it through fixture(), which
// builds it on first use, ahead of the timed loop. The directory belongs to the fixture and goes
// away with it when the program exits normally.
struct Fixture {
  std::filesystem::path dir;
  std::string pdf;
  Fixture() {
    // The process id keeps runs going on at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("dravik-pdf-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::vector<std::string>> pages;
    for (int page = 0; page < 100; ++page) {
      std::vector<std::string> lines;
      for (int line = 0; line < 48; ++line) {
        lines.push_back("Page " + std::to_string(page + 1) + " line " + std::to_string(line + 1) +
                        ": the quarterly review covers revenue, hiring plans and the roadmap.");
      }
      pages.push_back(std::move(lines));
    }
    pdf = (dir / "hundred.pdf").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything reads the file.
    std::ofstream(pdf, std::ios::binary) << dravik::testing::make_pdf(pages);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

const Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ExtractText_Pdf100Pages(benchmark::State& state) {
  const std::string& pdf = fixture().pdf;
  std::size_t length = 0;
  for (auto _ : state) {
    auto text = dravik::extract_text(pdf);
    if (!text) {
      state.SkipWithError(text.error().message().c_str());
      break;
    }
    length = text.value().size();
  }
  state.counters["text_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_ExtractText_Pdf100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftotextReference_Pdf100Pages(benchmark::State& state) {
  // Fixed text built from our own temp paths; no outside input reaches the shell.
  std::string command = "pdftotext " + fixture().pdf + " " + (fixture().dir / "out.txt").string();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pdftotext failed");
      break;
    }
  }
}
// Wall time, because the work happens in a child process whose CPU time is not this one's.
BENCHMARK(BM_PdftotextReference_Pdf100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
