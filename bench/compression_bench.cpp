// Speed of the compression stages on real observations: the Compact RINEX
// encoder on the receiver's RINEX 3.05 file of tests/data (43 satellites of
// six systems, 30 s), and gzip of its compact text with and without helper
// threads. Reported in bytes of input text per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "rinex/compact_rinex.h"
#include "rinex/gzip_sink.h"

namespace {

using morvex::rinex::ByteSink;

class StringSink : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  void Finish() override {}
  const morvex::core::Status& status() const override { return m_status; }
  std::string text;

 private:
  morvex::core::Status m_status;
};

// The receiver's file with CR LF line ends, as the writers hand text on.
const std::string& ReceiverRinex() {
  static const std::string text = [] {
    std::ifstream in(std::filesystem::path(MORVEX_TEST_DATA) /
                     "ESBC00DNK_R_20201770000_02H_30S_MO.rnx");
    std::string rinex;
    for (std::string line; std::getline(in, line);) rinex += line + "\r\n";
    return rinex;
  }();
  return text;
}

void BM_CompactRinexEncoder(benchmark::State& state) {
  const std::string& rinex = ReceiverRinex();
  for (auto _ : state) {
    StringSink sink;
    morvex::rinex::CompactRinexEncoder encoder(sink, "bench.crx", "bench", "14-Dec-26 12:00");
    // In pieces of the text writer's buffer.
    for (std::size_t at = 0; at < rinex.size(); at += 1 << 20) {
      encoder.Write(std::string_view(rinex).substr(at, 1 << 20));
    }
    encoder.Finish();
    benchmark::DoNotOptimize(sink.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rinex.size()));
}
BENCHMARK(BM_CompactRinexEncoder)->Unit(benchmark::kMillisecond);

// The compact text of the receiver's file, repeated to 24 MB: many members.
const std::string& CompactText() {
  static const std::string text = [] {
    StringSink sink;
    morvex::rinex::CompactRinexEncoder encoder(sink, "bench.crx", "bench", "14-Dec-26 12:00");
    encoder.Write(ReceiverRinex());
    encoder.Finish();
    std::string repeated;
    while (repeated.size() < (24u << 20)) repeated += sink.text;
    return repeated;
  }();
  return text;
}

// Argument: helper threads (0: all on the caller).
void BM_GzipMembers(benchmark::State& state) {
  const std::string& text = CompactText();
  for (auto _ : state) {
    StringSink sink;
    morvex::rinex::GzipSink gzip(sink, "bench.gz", morvex::rinex::GzipSink::DEFAULT_LEVEL,
                                 static_cast<int>(state.range(0)));
    for (std::size_t at = 0; at < text.size(); at += 1 << 18) {
      gzip.Write(std::string_view(text).substr(at, 1 << 18));
    }
    gzip.Finish();
    state.counters["ratio"] =
        static_cast<double>(sink.text.size()) / static_cast<double>(text.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(morvex::rinex::GzipSink::DeflateLibrary());
}
BENCHMARK(BM_GzipMembers)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
