#include "core/zombie_count.h"

#include <string>

#include "http/code_pages.h"

namespace velmo {

Text zombieCountCaption(int count) {
    static const Text label = fromUtf8("僵尸粉数量：");
    return label + std::to_string(count);
}

}  // namespace velmo
