// Every message box of the desktop program goes through here, so that tests
// can read the messages instead of answering modal boxes. User-interface
// thread only.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace morvex::ui {

using MessageHandler = std::function<void(QMessageBox::Icon icon, const QString& text)>;

// Shows a modal box titled "Morvex" with an OK button and waits for it.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);
// Replaces the boxes; an empty handler restores them. Returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace morvex::ui
