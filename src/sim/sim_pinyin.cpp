/*
 * Turns a UTF-8 name into pinyin initials and a full reading by stepping through it one UTF-8
 * sequence at a time. Each single byte that is an ASCII letter or digit is copied to both outputs
 * unchanged. Each longer sequence is looked up in the readings table; a hit adds the reading to
 * the full text and the upper-cased first letter of the reading to the initials. Characters
 * missing from the table, other ASCII bytes and complete emoji spans add nothing. simPinyinKnows
 * asks the same table about one character.
 */
#include "sim/sim_pinyin.h"

#include <algorithm>
#include <utility>

namespace velmo {
namespace {

using Reading = std::pair<std::string_view, std::string_view>;

// Every character the scenarios put into names, remarks and group names. A plain
// array: std::array's deduction guide folds over every element, past clang's nesting limit.
constexpr Reading readings[]{
    // Lookup is a linear scan on the exact bytes of one UTF-8 character, so each key must be a
    // single whole character; a two-character key could never match. Repeated readings ("yu",
    // "li", "jiang") are fine, but with a repeated key only the first entry would count. Every
    // reading is non-empty, which simPinyin relies on when it takes the reading's first letter.
    Reading{"王", "wang"},  Reading{"李", "li"},    Reading{"张", "zhang"},  Reading{"刘", "liu"},
    Reading{"陈", "chen"},  Reading{"杨", "yang"},  Reading{"黄", "huang"},  Reading{"赵", "zhao"},
    Reading{"吴", "wu"},    Reading{"周", "zhou"},  Reading{"徐", "xu"},     Reading{"孙", "sun"},
    Reading{"马", "ma"},    Reading{"朱", "zhu"},   Reading{"胡", "hu"},     Reading{"郭", "guo"},
    Reading{"何", "he"},    Reading{"高", "gao"},   Reading{"林", "lin"},    Reading{"罗", "luo"},
    Reading{"郑", "zheng"}, Reading{"梁", "liang"}, Reading{"谢", "xie"},    Reading{"宋", "song"},
    Reading{"唐", "tang"},  Reading{"许", "xu"},    Reading{"韩", "han"},    Reading{"冯", "feng"},
    Reading{"邓", "deng"},  Reading{"曹", "cao"},   Reading{"彭", "peng"},   Reading{"曾", "zeng"},
    Reading{"肖", "xiao"},  Reading{"田", "tian"},  Reading{"董", "dong"},   Reading{"袁", "yuan"},
    Reading{"潘", "pan"},   Reading{"于", "yu"},    Reading{"蒋", "jiang"},  Reading{"蔡", "cai"},
    Reading{"余", "yu"},    Reading{"杜", "du"},    Reading{"叶", "ye"},     Reading{"程", "cheng"},
    Reading{"苏", "su"},    Reading{"魏", "wei"},   Reading{"吕", "lv"},     Reading{"丁", "ding"},
    Reading{"任", "ren"},   Reading{"沈", "shen"},  Reading{"姚", "yao"},    Reading{"卢", "lu"},
    Reading{"姜", "jiang"}, Reading{"崔", "cui"},   Reading{"钟", "zhong"},  Reading{"谭", "tan"},
    Reading{"陆", "lu"},    Reading{"汪", "wang"},  Reading{"范", "fan"},    Reading{"金", "jin"},
    Reading{"石", "shi"},   Reading{"廖", "liao"},  Reading{"贾", "jia"},    Reading{"夏", "xia"},
    Reading{"韦", "wei"},   Reading{"付", "fu"},    Reading{"方", "fang"},   Reading{"白", "bai"},
    Reading{"邹", "zou"},   Reading{"孟", "meng"},  Reading{"熊", "xiong"},  Reading{"秦", "qin"},
    Reading{"邱", "qiu"},   Reading{"江", "jiang"}, Reading{"尹", "yin"},    Reading{"薛", "xue"},
    Reading{"段", "duan"},  Reading{"雷", "lei"},   Reading{"侯", "hou"},    Reading{"龙", "long"},
    Reading{"史", "shi"},   Reading{"陶", "tao"},   Reading{"黎", "li"},     Reading{"贺", "he"},
    Reading{"顾", "gu"},    Reading{"毛", "mao"},   Reading{"郝", "hao"},    Reading{"龚", "gong"},
    Reading{"邵", "shao"},  Reading{"万", "wan"},   Reading{"钱", "qian"},   Reading{"严", "yan"},
    Reading{"武", "wu"},    Reading{"戴", "dai"},   Reading{"莫", "mo"},     Reading{"孔", "kong"},
    Reading{"欧", "ou"},    Reading{"阳", "yang"},  Reading{"伟", "wei"},    Reading{"芳", "fang"},
    Reading{"娜", "na"},    Reading{"敏", "min"},   Reading{"静", "jing"},   Reading{"丽", "li"},
    Reading{"强", "qiang"}, Reading{"磊", "lei"},   Reading{"军", "jun"},    Reading{"洋", "yang"},
    Reading{"勇", "yong"},  Reading{"艳", "yan"},   Reading{"杰", "jie"},    Reading{"娟", "juan"},
    Reading{"涛", "tao"},   Reading{"明", "ming"},  Reading{"超", "chao"},   Reading{"秀", "xiu"},
    Reading{"霞", "xia"},   Reading{"平", "ping"},  Reading{"刚", "gang"},   Reading{"桂", "gui"},
    Reading{"英", "ying"},  Reading{"华", "hua"},   Reading{"建", "jian"},   Reading{"文", "wen"},
    Reading{"辉", "hui"},   Reading{"玲", "ling"},  Reading{"红", "hong"},   Reading{"鹏", "peng"},
    Reading{"飞", "fei"},   Reading{"宇", "yu"},    Reading{"浩", "hao"},    Reading{"婷", "ting"},
    Reading{"雪", "xue"},   Reading{"琳", "lin"},   Reading{"晨", "chen"},   Reading{"欣", "xin"},
    Reading{"怡", "yi"},    Reading{"佳", "jia"},   Reading{"梦", "meng"},   Reading{"悦", "yue"},
    Reading{"子", "zi"},    Reading{"轩", "xuan"},  Reading{"涵", "han"},    Reading{"睿", "rui"},
    Reading{"博", "bo"},    Reading{"思", "si"},    Reading{"嘉", "jia"},    Reading{"晓", "xiao"},
    Reading{"小", "xiao"},  Reading{"春", "chun"},  Reading{"海", "hai"},    Reading{"波", "bo"},
    Reading{"斌", "bin"},   Reading{"俊", "jun"},   Reading{"凯", "kai"},    Reading{"云", "yun"},
    Reading{"峰", "feng"},  Reading{"亮", "liang"}, Reading{"成", "cheng"},  Reading{"志", "zhi"},
    Reading{"国", "guo"},   Reading{"永", "yong"},  Reading{"新", "xin"},    Reading{"德", "de"},
    Reading{"宁", "ning"},  Reading{"雨", "yu"},    Reading{"倩", "qian"},   Reading{"颖", "ying"},
    Reading{"慧", "hui"},   Reading{"莉", "li"},    Reading{"萍", "ping"},   Reading{"燕", "yan"},
    Reading{"晶", "jing"},  Reading{"蕾", "lei"},   Reading{"璐", "lu"},     Reading{"阿", "a"},
    Reading{"姐", "jie"},   Reading{"哥", "ge"},    Reading{"总", "zong"},   Reading{"老", "lao"},
    Reading{"师", "shi"},   Reading{"叔", "shu"},   Reading{"姨", "yi"},     Reading{"妈", "ma"},
    Reading{"同", "tong"},  Reading{"学", "xue"},   Reading{"经", "jing"},   Reading{"理", "li"},
    Reading{"快", "kuai"},  Reading{"乐", "le"},    Reading{"每", "mei"},    Reading{"一", "yi"},
    Reading{"天", "tian"},  Reading{"追", "zhui"},  Reading{"人", "ren"},    Reading{"大", "da"},
    Reading{"房", "fang"},  Reading{"产", "chan"},  Reading{"光", "guang"},  Reading{"木", "mu"},
    Reading{"头", "tou"},   Reading{"淡", "dan"},   Reading{"定", "ding"},   Reading{"微", "wei"},
    Reading{"笑", "xiao"},  Reading{"花", "hua"},   Reading{"开", "kai"},    Reading{"岁", "sui"},
    Reading{"月", "yue"},   Reading{"好", "hao"},   Reading{"旅", "lv"},     Reading{"行", "xing"},
    Reading{"者", "zhe"},   Reading{"茶", "cha"},   Reading{"装", "zhuang"}, Reading{"修", "xiu"},
    Reading{"保", "bao"},   Reading{"险", "xian"},  Reading{"代", "dai"},    Reading{"购", "gou"},
    Reading{"水", "shui"},  Reading{"果", "guo"},   Reading{"店", "dian"},   Reading{"表", "biao"},
    Reading{"二", "er"},    Reading{"东", "dong"},  Reading{"递", "di"},     Reading{"室", "shi"},
    Reading{"友", "you"},   Reading{"检", "jian"},  Reading{"测", "ce"},     Reading{"僵", "jiang"},
    Reading{"尸", "shi"},   Reading{"家", "jia"},   Reading{"群", "qun"},    Reading{"会", "hui"},
    Reading{"公", "gong"},  Reading{"司", "si"},    Reading{"项", "xiang"},  Reading{"目", "mu"},
    Reading{"组", "zu"},    Reading{"羽", "yu"},    Reading{"球", "qiu"},    Reading{"俱", "ju"},
    Reading{"部", "bu"},    Reading{"区", "qu"},    Reading{"业", "ye"},     Reading{"主", "zhu"},
    Reading{"末", "mo"},    Reading{"爬", "pa"},    Reading{"山", "shan"},   Reading{"团", "tuan"},
    Reading{"队", "dui"},   Reading{"腾", "teng"},  Reading{"讯", "xun"},    Reading{"闻", "wen"},
    Reading{"支", "zhi"},   Reading{"招", "zhao"},  Reading{"商", "shang"},  Reading{"银", "yin"},
    Reading{"信", "xin"},   Reading{"用", "yong"},  Reading{"卡", "ka"},     Reading{"中", "zhong"},
    Reading{"移", "yi"},    Reading{"动", "dong"},  Reading{"民", "min"},    Reading{"日", "ri"},
    Reading{"报", "bao"},   Reading{"京", "jing"},  Reading{"顺", "shun"},   Reading{"丰", "feng"},
    Reading{"速", "su"},    Reading{"运", "yun"},   Reading{"喆", "zhe"},    Reading{"堃", "kun"},
    Reading{"玥", "yue"},   Reading{"昇", "sheng"}, Reading{"件", "jian"},   Reading{"传", "chuan"},
    Reading{"输", "shu"},   Reading{"助", "zhu"},   Reading{"手", "shou"},   Reading{"朋", "peng"},
    Reading{"圈", "quan"},  Reading{"美", "mei"},   Reading{"食", "shi"},    Reading{"客", "ke"},
    Reading{"户", "hu"},    Reading{"车", "che"},   Reading{"健", "jian"},   Reading{"身", "shen"},
    Reading{"教", "jiao"},  Reading{"练", "lian"},  Reading{"医", "yi"},     Reading{"生", "sheng"},
    Reading{"班", "ban"},   Reading{"长", "zhang"}, Reading{"邻", "lin"},    Reading{"居", "ju"},
    Reading{"物", "wu"},    Reading{"管", "guan"},  Reading{"宝", "bao"},    Reading{"男", "nan"},
    Reading{"孩", "hai"},   Reading{"娃", "wa"},    Reading{"广", "guang"},
};

// The length of the UTF-8 sequence that starts with `lead`.
std::size_t sequenceLength(unsigned char lead) {
    // Lead bytes below 0x80 are ASCII; 0xF0 and up start four bytes, 0xE0-0xEF three, 0xC0-0xDF
    // two. A continuation byte (0x80-0xBF) where a character should start counts as length 1, so
    // the caller drops it alone and picks up again at the next byte. Example: 0xE5, the lead byte
    // of 张, gives 3.
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The projection compares `character` with each entry's first member. Because readings is a plain
// array, the iterator is already a pointer into it and can be returned as is, or nullptr when the
// scan reaches the end.
const Reading* find(std::string_view character) {
    const auto found = std::ranges::find(readings, character, &Reading::first);
    return found == std::ranges::end(readings) ? nullptr : found;
}

// Only ASCII letters and digits pass; '_', '-', spaces and punctuation fail. For example,
// "Tony_Chen" yields "TonyChen".
bool isLatinOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// ASCII-only upper-casing that does not depend on the locale; readings are plain lower-case
// letters, so this is all the initials need.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Example: "张晓明" is three three-byte sequences, each found in the table, giving initials "ZXM" and
// full "zhangxiaoming". "iris" is four single bytes kept as they are, so its initials stay
// lower-case. "㐵丽" gives "L" and "li" because its first character is not in the table.
SimPinyin simPinyin(std::string_view utf8Name) {
    SimPinyin result;
    for (std::size_t i = 0; i < utf8Name.size();) {
        // Emoji markup reads as nothing.
        if (utf8Name.substr(i).starts_with("<span")) {
            // The closing tag is searched from the current position, so the whole span, class text
            // included, is skipped. When no "</span>" follows, the '<' is dropped as an ordinary
            // byte and the letters after it are read like any other text.
            const auto close = utf8Name.find("</span>", i);
            if (close != std::string_view::npos) {
                i = close + std::string_view("</span>").size();
                continue;
            }
        }
        // Clamping to the bytes left keeps a sequence cut off at the end from reading past the
        // string. For example, a lone trailing 0xE5 becomes a one-byte character that is neither a
        // letter nor a digit, so it is dropped.
        const std::size_t length =
            std::min(sequenceLength(static_cast<unsigned char>(utf8Name[i])), utf8Name.size() - i);
        const std::string_view character = utf8Name.substr(i, length);
        i += length;
        // Single bytes never reach the table, which holds only multi-byte characters; they are
        // either kept as Latin or digit or skipped.
        if (length == 1) {
            if (isLatinOrDigit(character[0])) {
                result.initials += character[0];
                result.full += character[0];
            }
            continue;
        }
        // Multi-byte characters without an entry, including four-byte ones outside the BMP, add
        // nothing to either output and do not stop the scan.
        if (const Reading* reading = find(character)) {
            result.initials += upper(reading->second.front());
            result.full += reading->second;
        }
    }
    return result;
}

// Only the first character is checked, with the same length rule and clamp as simPinyin; anything
// after it is ignored. Empty input and any single ASCII byte give false, because the table has no
// one-byte keys.
bool simPinyinKnows(std::string_view utf8Character) {
    if (utf8Character.empty()) return false;
    const std::size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(utf8Character[0])), utf8Character.size());
    return find(utf8Character.substr(0, length)) != nullptr;
}

}  // namespace velmo
