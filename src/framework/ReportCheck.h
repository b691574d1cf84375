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
      : std::runtime_error(message.toStdString()),
        message_(message),
        control_(std::move(control)) {}

  const QString& message() const { return message_; }
  const QString& control() const { return control_; }
  // A window shows the message as information, not as an error (a request
  // that finds nothing to print).
  bool informacao() const { return informacao_; }

 protected:
  enum Informacao { ComoInformacao };
  ReportCheckFailed(const QString& message, Informacao) : ReportCheckFailed(message) {
    informacao_ = true;
  }

 private:
  QString message_;
  QString control_;
  bool informacao_ = false;
};

class QWidget;

// Shows a failed report check in a message box (the error box, or the
// information box when the check says so), focuses the control it names in
// `janela`, and ends the request silently.
[[noreturn]] void mostraFalha(QWidget* janela, const ReportCheckFailed& falha);
