// The caption of `标签_僵尸粉数量`, shared by whatever changes the zombie list.
#pragma once

#include "http/text_ops.h"

namespace velmo {

// "僵尸粉数量：" and the count.
Text zombieCountCaption(int count);

}  // namespace velmo
