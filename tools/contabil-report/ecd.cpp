// contabil-report ecd: the general journal as the legal digital book, the
// SPED ECD file (book G) of a company and period.
#include <unistd.h>

#include <cstdio>

#include "command.h"
#include "ecd/export.h"
#include "util/output_file.h"

namespace {

// The constant exists for its initialiser, which adds the report to the registry before main runs.
const bool registered = [] {
  cli::Subcommand s{
      QStringLiteral("ecd"),
      QStringLiteral("the digital book (SPED ECD, book G) of every branch, validated"),
      {{QStringLiteral("--settings"),
        QStringLiteral("what the database does not hold (JSON, by record and field)"),
        cli::Flag::Kind::Text, QStringLiteral("FILE")}},
      [](cli::Context& c) {
        const QString settings = c.value(QStringLiteral("--settings"));
        const QString& out = c.options.file;  // --out
        // Covers both a missing option and an empty file name, before anything is loaded.
        if (settings.isEmpty()) return cli::usageError(QStringLiteral("--settings is required"));
        ecd::Request r;
        r.empresa = c.options.company;
        r.dataInicial = c.options.from;
        r.dataFinal = c.options.to;
        r.settings = ecd::Settings::load(settings);
        const bool showProgress = !c.options.quiet && ::isatty(STDERR_FILENO);
        bool shown = false;
        // The request is moved into the export, so r must not be used after this.
        ecd::Export e(c.database, std::move(r));
        bool done = false;
        try {
          // Returning false asks for a stop after Ctrl+C or SIGTERM; a false result from write is
          // reported below as cancelled.
          done = e.write(out.toStdString(), [&](std::int64_t items, std::int64_t total) {
            if (showProgress) {
              std::fprintf(stderr, "\rwriting %lld of %lld items ", static_cast<long long>(items),
                           static_cast<long long>(total));
              shown = true;
            }
            return !util::interrupted();
          });
        } catch (...) {
          // Closes the progress line before main prints the error.
          if (shown) std::fputc('\n', stderr);
          throw;
        }
        if (shown) std::fputc('\n', stderr);
        if (!done) {
          std::fputs("contabil-report: cancelled; nothing written\n", stderr);
          // The lambda names no return type, so all its returns must have the same one. usageError
          // gives int, and the exit codes are cast to match.
          return static_cast<int>(cli::kError);
        }
        if (!c.options.quiet)
          std::fprintf(stderr,
                       "contabil-report: %lld lines (%lld entries, %lld items) written to %s\n",
                       static_cast<long long>(e.lines()), static_cast<long long>(e.entries()),
                       static_cast<long long>(e.items()), out.toLocal8Bit().constData());
        return static_cast<int>(cli::kOk);
      }};
  // Makes main accept --out for this report and refuse --pdf, --csv, --xlsx and --branches.
  s.pagedReport = false;
  cli::registerSubcommand(std::move(s));
  return true;
}();

}  // namespace
