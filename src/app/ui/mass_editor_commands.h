// What the mass-message editor does: it opens with the file's text, "确定"
// saves it and closes, "取消" closes without saving.
#pragma once

class QWidget;

namespace velmo {

class Dialogs;
class MassMessageEditor;
class ProgramState;

// Fills the editor from the file and connects its two buttons.
void wireMassEditor(MassMessageEditor& editor, ProgramState& state, Dialogs& dialogs);
// `按钮_编辑`: the editor, modal over `parent`, until it is closed.
void openMassEditor(QWidget* parent, ProgramState& state, Dialogs& dialogs);

}  // namespace velmo
