#pragma once
// The framework's translation table in a dispatcher of its own, installed as
// the module's for as long as the object lives.

#include <QFile>

#include <stdexcept>

#include "ui/language.h"

namespace testing_helpers {

class FrameworkLanguage {
 public:
  explicit FrameworkLanguage(int language) {
    QFile table(QStringLiteral(FRAMEWORK_TRANSLATIONS));
    if (!table.open(QIODevice::ReadOnly))
      throw std::runtime_error("cannot read the framework's translation table");
    dispatcher.loadTable(QString::fromUtf8(table.readAll()), "framework");
    ui::setLanguageDispatcher(&dispatcher);
    dispatcher.setActiveLanguage(language);
  }
  ~FrameworkLanguage() { ui::setLanguageDispatcher(nullptr); }
  FrameworkLanguage(const FrameworkLanguage&) = delete;
  FrameworkLanguage& operator=(const FrameworkLanguage&) = delete;

  ui::LanguageDispatcher dispatcher;
};

}  // namespace testing_helpers
