/*
 * Builds the program's modal message boxes and runs them, or hands each question to a handler that
 * replaces them. AskMessage first checks the process-wide handler that SetMessageHandler swaps in;
 * with none set, it builds a box through MakeMessageBox, runs it modally and maps the clicked
 * button back to its index in the question. Each button carries that index as a property, so the
 * answer holds no matter how the box orders the buttons by role.
 */
#include "ui/messages.h"

#include <QCheckBox>
#include <QPushButton>

namespace morvex::ui {

namespace {

// A function-local static, so the handler exists on first use and every call shares it; it stays
// empty until SetMessageHandler installs one.
MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

// Each button knows which of the question's buttons it is: the box orders
// them by role, not as added.
constexpr char ANSWER_PROPERTY[] = "morvexAnswer";

// Any index outside the buttons, the default -1 among them, falls back to the last button: with
// three buttons and escapeButton 5 or -1, Esc answers 2.
qsizetype EscapeButton(const MessageQuestion& question, qsizetype count) {
  return question.escapeButton >= 0 && question.escapeButton < count ? question.escapeButton
                                                                     : count - 1;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const MessageQuestion& question) {
  auto box = std::make_unique<QMessageBox>(question.icon, QStringLiteral("Morvex"), question.text,
                                           QMessageBox::NoButton, parent);
  const QStringList texts =
      question.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : question.buttons;
  const qsizetype escape = EscapeButton(question, texts.size());
  for (qsizetype i = 0; i < texts.size(); ++i) {
    QPushButton* button =
        box->addButton(texts[i], i == escape ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    button->setProperty(ANSWER_PROPERTY, static_cast<int>(i));
    if (i == 0) box->setDefaultButton(button);
    if (i == escape) box->setEscapeButton(button);
  }
  if (!question.checkBox.isEmpty()) box->setCheckBox(new QCheckBox(question.checkBox, box.get()));
  return box;
}

MessageAnswer AskMessage(QWidget* parent, const MessageQuestion& question) {
  if (Handler()) return Handler()(question);
  const std::unique_ptr<QMessageBox> box = MakeMessageBox(parent, question);
  box->exec();
  MessageAnswer answer;
  const QAbstractButton* clicked = box->clickedButton();
  // With no clicked button recorded, the answer is the escape button's index, the same as pressing
  // Esc.
  answer.button = clicked != nullptr
                      ? clicked->property(ANSWER_PROPERTY).toInt()
                      : static_cast<int>(EscapeButton(question, box->buttons().size()));
  answer.checked = box->checkBox() != nullptr && box->checkBox()->isChecked();
  return answer;
}

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  AskMessage(parent, {icon, text, {}, {}});
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  // The old handler is moved out and returned, so a caller can restore it later by passing it back
  // in.
  MessageHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

}  // namespace morvex::ui
