// The pieces the name dialog and the chooser of a voice message share: the list
// of the data root's messages and the OK/Cancel row under it.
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

}  // namespace msgfiles
