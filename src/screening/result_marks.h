// What the friend list's "结果" column says of a friend during a run.
#pragma once

#include "text/text_ops.h"

namespace velmo {

struct ResultMarks {
    Text fan;       // "粉丝": the text went out
    Text zombie;    // "僵尸": a notice said the friend deleted or blocked the user
    Text remarked;  // "已备注"
    Text failed;    // "失败"
    Text skipped;   // "跳过": already labelled by sex
};

const ResultMarks& resultMarks();

}  // namespace velmo
