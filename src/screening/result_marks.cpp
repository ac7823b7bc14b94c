/*
 * Builds the result column's marks once, converted from UTF-8 into the program's code page. Every
 * caller gets the same instance, so cells can be compared with == against its fields.
 */
#include "screening/result_marks.h"

#include "text/code_pages.h"

namespace velmo {

const ResultMarks& resultMarks() {
    static const ResultMarks marks{.fan = fromUtf8("粉丝"),
                                   .zombie = fromUtf8("僵尸"),
                                   .remarked = fromUtf8("已备注"),
                                   .failed = fromUtf8("失败"),
                                   .skipped = fromUtf8("跳过")};
    return marks;
}

}  // namespace velmo
