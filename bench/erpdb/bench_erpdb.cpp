// Generation of a large sample ledger, and the cost of opening balances as
// the ledger grows. The databases for the balance benchmark are made once
// in ERPDB_BENCH_DIR (default: the system's temporary folder) and reused.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/sqlite_util.h"

namespace {

namespace fs = std::filesystem;

fs::path benchDir() {
  const char* dir = std::getenv("ERPDB_BENCH_DIR");
  return dir && *dir ? fs::path(dir) : fs::temp_directory_path();
}

void makeDatabase(const std::string& path, std::int64_t items) {
  fs::remove(path);
  auto db = erpdb::createDatabaseFile(path);
  erpdb::GeneratorOptions o;
  o.items = items;
  o.seed = 1;
  erpdb::generate(db.get(), o);
}

void BM_Generate(benchmark::State& state) {
  std::string path = (benchDir() / "erpdb-bench-generate.db").string();
  for (auto _ : state) makeDatabase(path, state.range(0));
  state.counters["items/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsRate);
  fs::remove(path);
}
BENCHMARK(BM_Generate)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

const std::string& sampleDatabase(std::int64_t items) {
  static std::map<std::int64_t, std::string> made;
  auto it = made.find(items);
  if (it != made.end()) return it->second;
  std::string path = (benchDir() / ("erpdb-bench-" + std::to_string(items) + ".db")).string();
  bool usable = false;
  if (fs::exists(path)) {
    try {
      auto db = erpdb::openDatabase(path);
      erpdb::Stmt st(db.get(), "SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL");
      usable = st.step() && st.int64(0) == items;
    } catch (const erpdb::Error&) {
    }
  }
  if (!usable) makeDatabase(path, items);
  return made[items] = path;
}

// 1,000 calls for accounts, branches and dates drawn from a fixed seed: the
// account among the company's accounts that have postings, the branch among the head
// office and the three active branches, the date anywhere in the year.
void BM_SaldoAnterior1000Calls(benchmark::State& state) {
  auto db = erpdb::openDatabase(sampleDatabase(state.range(0)));
  std::vector<std::int64_t> accounts;
  {
    erpdb::Stmt st(db.get(),
                   "SELECT CONTA FROM ZEFRA_FIS__CONTA_CONTABIL C WHERE CODIGO_EMPRESA = 1 AND "
                   "EXISTS (SELECT 1 FROM ZEFRA_FIS__SALDO_CONTA S WHERE S.CODIGO_CONTA_CONTABIL = "
                   "C.CODIGO_CONTA_CONTABIL) ORDER BY CONTA");
    while (st.step()) accounts.push_back(st.int64(0));
  }
  erpdb::Stmt call(db.get(),
                   "SELECT ZEFRA_FIS__PKG_RAZAO_CONTABIL__SALDO_ANTERIOR(?1, ?1, ?2, ?3, NULL, "
                   "NULL, NULL, NULL, NULL, 0, NULL, NULL, 1, 0, 0, 0, 0, 0, 0)");
  struct Call {
    std::int64_t account;
    std::string date;
    int branch;
  };
  std::vector<Call> calls;
  std::uint64_t x = 88172645463325252ull;
  auto rnd = [&] {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x;
  };
  for (int i = 0; i < 1000; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "2025-%02d-%02d", static_cast<int>(rnd() % 12 + 1),
                  static_cast<int>(rnd() % 28 + 1));
    calls.push_back({accounts[rnd() % accounts.size()], date, static_cast<int>(rnd() % 4) + 1});
  }
  double sum = 0;
  for (auto _ : state) {
    for (const auto& c : calls) {
      call.bind(1, c.account).bind(2, c.date).bind(3, c.branch);
      call.step();
      sum += call.real(0);
      call.reset();
    }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SaldoAnterior1000Calls)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
