// The service sends every name with its pinyin: initials (PYInitial) and the
// whole reading (PYQuanPin). The simulated service knows the characters its
// scenarios use; Latin letters and digits stand for themselves, emoji markup
// and characters it cannot read (rare ones outside GB2312 among them) add
// nothing, as with the real service.
#pragma once

#include <string>
#include <string_view>

namespace velmo {

struct SimPinyin {
    std::string initials;  // "ZXM" for 张晓明; "iris" stays "iris"; "" for a name of emoji alone
    std::string full;      // "zhangxiaoming"
};

SimPinyin simPinyin(std::string_view utf8Name);

// Whether the character at the start of `utf8` has a reading in the table.
bool simPinyinKnows(std::string_view utf8Character);

}  // namespace velmo
