// What the status bar says while a run goes on and when it has ended, so the
// user always knows what is happening now.
#pragma once

#include "core/run_journal_port.h"
#include "text/text_ops.h"

namespace velmo {

class ProgramState;

// "正在发送 37/300：张三".
Text sendingText(int number, int total, const Text& nickName);
// "检测完成：共300人，删除A人，拉黑B人，已备注C人", and how many zombies hold no remark of Velmo's
// (a remark that failed or that the service did not keep), read from the lists as they stand; then
// "；新增N人，恢复M人" when a finished run came before to compare with.
Text runSummaryText(ProgramState& state, const RunComparison& comparison);

}  // namespace velmo
