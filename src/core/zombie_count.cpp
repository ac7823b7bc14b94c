/*
 * Builds the zombie count caption, with or without its deleted and blocked breakdown: 7, 3 and 2
 * give "僵尸粉数量：7（删除3，拉黑2）".
 */
#include "core/zombie_count.h"

#include <string>

#include "text/code_pages.h"

namespace velmo {

Text zombieCountCaption(int count) {
    // Function-local statics convert the fixed labels once, on first use.
    static const Text label = fromUtf8("僵尸粉数量：");
    return label + std::to_string(count);
}

Text zombieCountCaption(int count, int deleted, int blocked) {
    static const Text open = fromUtf8("（删除");
    static const Text blockedLabel = fromUtf8("，拉黑");
    static const Text close = fromUtf8("）");
    return zombieCountCaption(count) + open + std::to_string(deleted) + blockedLabel + std::to_string(blocked) + close;
}

}  // namespace velmo
