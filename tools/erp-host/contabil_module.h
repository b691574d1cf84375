// The accounting module as a host loads it: dlopen, the five entries looked
// up by name, and errors read back from the ContabilDatabase the module
// writes into.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "contabil.h"

class ContabilModule {
 public:
  using DBSyncFn = void CONTABIL_CALL (*)(int32_t, ContabilDatabase*, int32_t);
  using ReportFn = void CONTABIL_CALL (*)(int32_t, uint8_t);
  using LibExitFn = void CONTABIL_CALL (*)();

  enum Report { RazaoContabil, LancamentoContabil, DiarioGeral };

  // Loads the library; throws std::runtime_error with dlerror()'s text when
  // it or one of its entries cannot be found.
  explicit ContabilModule(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("Cannot load the module: ") + dlerror());
    try {
      dbSync_ = symbol<DBSyncFn>("DBSync");
      reports_[RazaoContabil] = symbol<ReportFn>("Ex_F_RelRazaoContabil");
      reports_[LancamentoContabil] = symbol<ReportFn>("Ex_F_RelLancamentoContabil");
      reports_[DiarioGeral] = symbol<ReportFn>("Ex_F_RelDiarioGeral");
      libExit_ = symbol<LibExitFn>("LibExit");
    } catch (...) {
      dlclose(handle_);
      throw;
    }
  }
  ~ContabilModule() { unload(); }
  ContabilModule(const ContabilModule&) = delete;
  ContabilModule& operator=(const ContabilModule&) = delete;

  // Hands over the connection; throws with the module's message on failure.
  void dbSync(ContabilDatabase& database) {
    database_ = &database;
    dbSync_(0, &database, 0);
    check();
  }
  void open(Report report, bool modal) {
    reports_[report](0, modal ? 1 : 0);
    check();
  }
  // LibExit and dlclose (once).
  void unload() {
    if (!handle_) return;
    libExit_();
    dlclose(handle_);
    handle_ = nullptr;
  }

 private:
  template <class T>
  T symbol(const char* name) {
    void* p = dlsym(handle_, name);
    if (!p) throw std::runtime_error(std::string("The module has no entry ") + name);
    return reinterpret_cast<T>(p);
  }
  void check() const {
    if (database_ && database_->error != CONTABIL_OK)
      throw std::runtime_error(database_->error_message);
  }

  void* handle_ = nullptr;
  DBSyncFn dbSync_ = nullptr;
  ReportFn reports_[3] = {};
  LibExitFn libExit_ = nullptr;
  ContabilDatabase* database_ = nullptr;
};
