// The caption of `标签_僵尸粉数量`, shared by whatever changes the zombie list.
#pragma once

#include "text/text_ops.h"

namespace velmo {

// "僵尸粉数量：" and the count.
Text zombieCountCaption(int count);
// The same followed by how many deleted and how many blocked the user: "（删除A，拉黑B）".
Text zombieCountCaption(int count, int deleted, int blocked);

}  // namespace velmo
