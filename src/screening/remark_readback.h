// The service may answer Ret 0 to a remark that never takes effect: after the
// end-of-run remarks the zombies' records are read back, and what the service
// holds is what Velmo shows.
#pragma once

#include <optional>
#include <vector>

#include "text/text_ops.h"

namespace velmo {

class ProgramState;
struct ScreeningContext;

struct RemarkGiven {
    Text userName;
    Text remark;
};

// Reads the contacts back through webwxbatchgetcontact, 50 to a request, and
// shows the remark each holds in its friend's record, "备注名称" cell and
// zombie-list row. How many of the given remarks the service does not hold;
// nothing when stopped first.
// Shows a remark the service holds in the friend's record, its "备注名称" cell and its zombie-list row.
void showRemark(ProgramState& state, const Text& userName, const Text& remark);
std::optional<int> readBackRemarks(const ScreeningContext& context, const std::vector<RemarkGiven>& given);

}  // namespace velmo
