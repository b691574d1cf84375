// A report request that fails one of its checks (period, branches, options).
// The run throws it with the message the user must read; a window shows that
// message in an error box and ends the request silently, the command-line
// tool prints it and exits with its "check failed" status.
#pragma once

#include <QString>
#include <stdexcept>

class ReportCheckFailed : public std::runtime_error {
 public:
  // `control` names the window control that gets the focus after the
  // message ("MemoFilial", ...); empty when none does.
  explicit ReportCheckFailed(const QString& message, QString control = QString())
      : std::runtime_error(message.toStdString()), message_(message), control_(std::move(control)) {}

  const QString& message() const { return message_; }
  const QString& control() const { return control_; }

 private:
  QString message_;
  QString control_;
};
