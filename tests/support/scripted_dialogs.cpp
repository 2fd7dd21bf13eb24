/*
 * Implements the scripted dialog interface. Constructing it installs it as the current Dialogs and
 * keeps the interface it replaced, and destroying it puts that one back, so instances are expected
 * to end in the reverse order they were made. Each dialog call first appends a Request describing
 * what was asked, then pops the front of the replies queue the test filled. The reply's kind
 * decides the result, and an empty queue or a reply of the wrong kind gives the cancel outcome. A
 * filter index set beforehand is applied only by a save dialog that gets a text reply.
 */
#include "tests/support/scripted_dialogs.h"

#include <QApplication>
#include <utility>

namespace quistrel {

ScriptedDialogs::ScriptedDialogs() { previous = installDialogs(this); }

ScriptedDialogs::~ScriptedDialogs() { installDialogs(previous); }

ScriptedDialogs::Reply ScriptedDialogs::takeReply() {
  // An empty queue gives a default Reply of kind None, which every caller below treats as a
  // cancel.
  if (replies.empty()) return {};
  Reply reply = std::move(replies.front());
  replies.pop_front();
  return reply;
}

Answer ScriptedDialogs::message(QWidget*, const QString& title, const QString& text, MessageIcon,
                                MessageButtons buttons) {
  requests.push_back({Request::Kind::Message,
                      title,
                      text,
                      buttons,
                      {},
                      QApplication::overrideCursor() != nullptr});
  const Reply reply = takeReply();
  // Only a reply of kind Answer is used. Any other reply makes an Ok-only box answer Ok and any
  // other button set answer Cancel.
  if (reply.kind == Reply::Kind::Answer) return reply.answer;
  return buttons == MessageButtons::Ok ? Answer::Ok : Answer::Cancel;
}

QStringList ScriptedDialogs::openFiles(QWidget*, const FileDialogRequest& request) {
  requests.push_back({Request::Kind::OpenFiles, request.title, request.filter, {}, request});
  const Reply reply = takeReply();
  // The list is returned whatever the reply kind. A None reply has an empty list, so a cancel
  // reads as nothing chosen, while a Text reply from choose passes its single entry.
  return reply.files;
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, FileDialogRequest& request) {
  requests.push_back({Request::Kind::SaveFile, request.title, request.filter, {}, request});
  const Reply reply = takeReply();
  // Only a reply made by choose counts here, so a queued chooseFiles reply cancels the save.
  if (reply.kind != Reply::Kind::Text) return std::nullopt;
  // std::exchange clears the pending index as it reads it, so one chooseFilterIndex call affects
  // one save only. A cancelled save leaves the index pending for the next one.
  if (nextFilterIndex) request.filterIndex = *std::exchange(nextFilterIndex, std::nullopt);
  return reply.files.value(0);
}

std::optional<QString> ScriptedDialogs::fontFace(QWidget*, const QString& initialFace) {
  requests.push_back({Request::Kind::FontFace, {}, initialFace, {}, {}});
  return chosenText();
}

std::optional<QString> ScriptedDialogs::folder(QWidget*, const QString& title,
                                               const QString& startFolder) {
  requests.push_back({Request::Kind::Folder, title, startFolder, {}, {}});
  return chosenText();
}

// Shared by fontFace and folder: gives the single entry of a Text reply and nullopt for any other
// reply.
std::optional<QString> ScriptedDialogs::chosenText() {
  const Reply reply = takeReply();
  if (reply.kind != Reply::Kind::Text) return std::nullopt;
  return reply.files.value(0);
}

}  // namespace quistrel
