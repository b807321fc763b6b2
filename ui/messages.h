// Every message box of the desktop program goes through here, so that tests
// can read the messages and give the answers instead of clicking modal boxes.
// User-interface thread only.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace morvex::ui {

// A box with buttons of its own and an optional check box. The first button
// is the default.
struct MessageQuestion {
  QMessageBox::Icon icon = QMessageBox::Information;
  QString text;
  QStringList buttons;    // empty: one "OK" button
  QString checkBox;       // shown when not empty, unchecked at first
  int escapeButton = -1;  // the answer of Esc and of closing the box; -1 the last
};

struct MessageAnswer {
  int button = 0;  // index into MessageQuestion::buttons
  bool checked = false;
};

using MessageHandler = std::function<MessageAnswer(const MessageQuestion& question)>;

// Shows a modal box titled "Morvex" with an OK button and waits for it.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);
// Shows a modal box titled "Morvex" and returns the button pressed.
MessageAnswer AskMessage(QWidget* parent, const MessageQuestion& question);
// The box AskMessage shows, not yet shown.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const MessageQuestion& question);
// Replaces the boxes; an empty handler restores them. Returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace morvex::ui
