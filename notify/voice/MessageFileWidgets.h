// The pieces the name dialog and the chooser of a voice message share (the
// list of the data root's messages and the OK/Cancel row under it), and the
// two ways a window takes a message into a file-name field: "..." (the
// chooser) and recording one ("Записать", "Запись сообщения").
#pragma once
#include <string>

class QDialog;
class QWidget;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace msgfiles {

// Where the list's selection starts.
enum class Select { First, Last };

// A list of the messages (msgfiles::List) with the first or last one selected.
QListWidget* NewList(const std::string& dataRoot, Select select, QWidget* parent);
// Adds the OK and Cancel row to `layout`; Cancel rejects `dialog`. Returns OK,
// which is not connected yet.
QPushButton* AddOkCancelRow(QVBoxLayout* layout, QDialog* dialog);

// "...": runs the chooser "Выбор файла оповещения"; the chosen message's file
// name, or empty when the operator cancelled.
std::string ChooseMessage(const std::string& dataRoot, QWidget* parent);
// Runs "Звукозапись" in record mode on the program's sound threads (the
// recording "sound.wav" saved into the messages under a new name); the saved
// message's file name ("name.wav"), or empty when the operator cancelled.
std::string RecordMessage(const std::string& dataRoot, QWidget* parent);

}  // namespace msgfiles
