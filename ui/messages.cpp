#include "ui/messages.h"

namespace morvex::ui {

namespace {
MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}
}  // namespace

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  if (Handler()) {
    Handler()(icon, text);
    return;
  }
  QMessageBox box(icon, QStringLiteral("Morvex"), text, QMessageBox::Ok, parent);
  box.exec();
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  MessageHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

}  // namespace morvex::ui
