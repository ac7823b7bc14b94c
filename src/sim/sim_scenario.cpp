/*
 * Builds a reproducible simulated account. It holds the user's own profile, friends, official
 * accounts, group chats and the strangers met in those chats, all drawn from one Generator that
 * SimScenario::demo seeds. Generator wraps a Mersenne Twister and remembers every identifier it
 * has issued, so generated user names and chat-room ids do not repeat within a scenario. demo
 * first makes the fixed awkward friends and then random ones, marks some as having deleted or
 * blocked the user, and then builds strangers and groups that refer back to them by userName.
 * Every draw advances the same engine, so reordering any call changes everything generated after
 * it for a given seed.
 */
#include "sim/sim_scenario.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>

namespace velmo {
namespace {

// Each character here also has an entry in the pinyin table, so generated names get full readings.
// "欧阳" is the one two-character surname; remarkFor keeps only its first character.
constexpr std::array surnames{"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马",  "朱",
                              "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩",  "冯",
                              "邓", "曹", "彭", "曾", "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡", "余",  "杜",
                              "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "姚", "卢", "姜", "崔", "钟",  "谭",
                              "陆", "汪", "范", "金", "石", "廖", "贾", "夏", "韦", "付", "方", "白", "邹",  "孟",
                              "熊", "秦", "邱", "江", "尹", "薛", "段", "雷", "侯", "龙", "史", "陶", "黎",  "贺",
                              "顾", "毛", "郝", "龚", "邵", "万", "钱", "严", "武", "戴", "莫", "孔", "欧阳"};

constexpr std::array givenNames{"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟",
                                "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "建", "文", "辉", "玲",
                                "红", "鹏", "飞", "宇", "浩", "婷", "雪", "琳", "晨", "欣", "怡", "佳", "梦", "悦",
                                "子", "轩", "涵", "睿", "博", "思", "嘉", "晓", "小", "春", "海", "波", "斌", "俊",
                                "凯", "龙", "云", "峰", "亮", "成", "志", "国", "永", "新", "德", "宁", "雨", "阳",
                                "倩", "颖", "慧", "莉", "萍", "燕", "晶", "蕾", "璐"};

// Names people choose for themselves instead of their real one.
constexpr std::array phraseNames{"快乐每一天", "追梦人",     "A大鹏房产",   "阳光",  "淡定",       "微笑",
                                 "花开",       "岁月静好",   "旅行者",      "茶",    "A装修-老王", "保险小李",
                                 "代购-娜娜",  "水果店阿红", "Lucy",        "Kevin", "Tony_Chen",  "sunny",
                                 "momo",       "A-美食客",   "健身教练阿杰"};

// Appended to a surname by remarkFor: "张" + "老师" gives "张老师".
constexpr std::array remarkPatterns{"总", "姐", "哥", "老师", "经理", "叔", "姨", "同学", "班长", "医生"};

constexpr std::array emojiCodes{"1f604", "1f339", "1f60a", "1f436", "2600", "1f33b", "1f44d", "1f60d"};

struct Region {
    const char* province;
    const char* city;
};
// Two of the twelve entries are empty, so about one person in six has neither province nor city.
constexpr std::array regions{
    Region{"广东", "深圳"}, Region{"广东", "广州"}, Region{"北京", "海淀"}, Region{"上海", "浦东新区"},
    Region{"浙江", "杭州"}, Region{"四川", "成都"}, Region{"湖北", "武汉"}, Region{"江苏", "南京"},
    Region{"福建", "厦门"}, Region{"", ""},         Region{"", ""},         Region{"Ontario", "Toronto"}};

// Three of the ten are empty; the rest carry emoji markup, a newline, quotes, a colon and masked
// digits for clients to handle.
constexpr std::array signatures{"",
                                "",
                                "",
                                "努力工作，认真生活",
                                "岁月静好<span class=\"emoji emoji1f33b\"></span>",
                                "专业装修 电话 138****5678",
                                "不忘初心\n方得始终",
                                "今天也要开心鸭<span class=\"emoji emoji1f604\"></span>",
                                "Stay hungry, stay foolish.",
                                "代购：韩国\"正品\"化妆品"};

// Friends take their attrStatus from this list in makePerson; strangers are given one from
// memberAttrStatus afterwards, which includes 0.
constexpr std::array friendAttrStatus{std::int64_t{33656933},   std::int64_t{4133},   std::int64_t{102501},
                                      std::int64_t{2147614821}, std::int64_t{235621}, std::int64_t{33783847},
                                      std::int64_t{98405},      std::int64_t{4197}};
constexpr std::array memberAttrStatus{std::int64_t{2147584103}, std::int64_t{235621}, std::int64_t{4153413},
                                      std::int64_t{102503}, std::int64_t{0}};

constexpr std::array friendContactFlags{1, 3, 2049, 65537, 2051};
constexpr std::array snsFlags{0, 1, 17, 49, 177};

struct Account {
    const char* userName;  // empty: a generated one
    const char* nickName;
    int verifyFlag;
    const char* alias;
    const char* signature;
};
// Only the first entry has a fixed userName; the others get a generated "@" name in makeAccount.
// The verifyFlag values used, 8, 24 and 56, are the ones the header lists for officialAccount.
constexpr std::array accounts{
    Account{"weixin", "微信团队", 56, "", "微信团队官方帐号"},
    Account{"", "腾讯新闻", 24, "tencent-news", "重要新闻第一时间推送"},
    Account{"", "微信支付", 24, "wxzhifu", "微信支付官方帐号"},
    Account{"", "招商银行信用卡", 24, "cmbchina", ""},
    Account{"", "中国移动10086", 24, "10086_chinamobile", "中国移动官方服务号"},
    Account{"", "人民日报", 8, "rmrbwx", "参与、沟通、记录时代。"},
    Account{"", "京东JD.COM", 24, "jd_com", ""},
    Account{"", "顺丰速运", 56, "SF-express", "顺丰速运官方服务号"},
};

// friends and strangers are how many of each choose() draws for the group, capped at the pool
// size. A count of 0 adds nobody of that sort beyond the user.
struct Group {
    const char* nickName;
    std::size_t friends;
    std::size_t strangers;
    bool ownedBySelf;
};
// One without a name and one of two members, as real lists have them.
constexpr std::array groups{
    Group{"家人群", 5, 2, true},      Group{"大学同学会", 15, 24, false},
    Group{"公司项目组", 6, 5, false}, Group{"羽毛球俱乐部<span class=\"emoji emoji1f3f8\"></span>", 9, 15, false},
    Group{"", 2, 1, false},           Group{"周末爬山", 1, 0, false}};

// One engine supplies all randomness, plus a set of every name uniqueName has issued, shared
// across all prefixes and lengths.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // Uniform over 0 to bound-1. bound must be at least 1; every call in this file passes a
    // non-empty array size or a positive constant.
    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }
    bool chance(double probability) { return std::bernoulli_distribution(probability)(random_); }
    template <class Array>
    auto pick(const Array& values) {
        return values[below(values.size())];
    }

    // Each of the `digits` lower-case hex characters is a separate draw of below(16).
    std::string hex(std::size_t digits) {
        static constexpr char hexDigits[] = "0123456789abcdef";
        std::string out;
        for (std::size_t i = 0; i < digits; ++i) out += hexDigits[below(16)];
        return out;
    }

    // Every identifier once, as the service guarantees.
    std::string uniqueName(std::string_view prefix, std::size_t digits) {
        // Retries until the set accepts a new name. Because the set spans every prefix, people,
        // accounts, chats and chat-room ids never share a generated name. With 32 or 64 hex digits
        // a repeat is practically never drawn, so the loop normally runs once.
        for (;;) {
            std::string name = std::string(prefix) + hex(digits);
            if (used_.insert(name).second) return name;
        }
    }

    // below(99999999) tops out at 99999998, so the result lies between 600000000 and 699999998.
    std::int64_t headImgSeq() { return 600000000 + static_cast<std::int64_t>(below(99999999)); }

    // The same markup form that simPinyin skips whole, so emoji add nothing to pinyin.
    std::string emoji() { return std::string("<span class=\"emoji emoji") + pick(emojiCodes) + "\"></span>"; }

    // About 12% of people get a self-chosen phrase. The rest get a surname plus one given name, a
    // second given name 60% of the time (e.g. "王" + "芳" + "丽"), and emoji markup at the end 6% of
    // the time.
    std::string personName() {
        if (chance(0.12)) return pick(phraseNames);
        std::string name = pick(surnames);
        name += pick(givenNames);
        if (chance(0.6)) name += pick(givenNames);
        if (chance(0.06)) name += emoji();
        return name;
    }

    // Half the people get no alias. The rest get a stem, an underscore half the time and a number
    // from 10 to 9009, e.g. "tony_4321" or "lily25".
    std::string alias() {
        if (chance(0.5)) return {};
        static constexpr std::array stems{"wang", "lee", "zhang", "xiaoyu", "sunny", "tony", "happy", "jack", "lily"};
        return std::string(pick(stems)) + (chance(0.5) ? "_" : "") + std::to_string(below(9000) + 10);
    }

    // Exposed so that std::shuffle draws from the same seeded sequence as everything else.
    std::mt19937& engine() { return random_; }

private:
    std::mt19937 random_;
    std::set<std::string> used_;
};

SimContact makePerson(Generator& generator, std::string nickName) {
    SimContact person;
    person.kind = SimContactKind::person;
    person.userName = generator.uniqueName("@", 32);
    person.nickName = std::move(nickName);
    // sexRoll is 0-19: 0-8 gives 1, 9-17 gives 2 and 18-19 gives 0, i.e. 45% male, 45% female and
    // 10% unknown.
    const std::size_t sexRoll = generator.below(20);
    person.sex = sexRoll < 9 ? 1 : sexRoll < 18 ? 2 : 0;
    person.signature = generator.pick(signatures);
    const Region region = generator.pick(regions);
    person.province = region.province;
    person.city = region.city;
    person.alias = generator.alias();
    person.attrStatus = generator.pick(friendAttrStatus);
    person.contactFlag = generator.pick(friendContactFlags);
    person.snsFlag = generator.pick(snsFlags);
    // About 3% of people are starred.
    person.starFriend = generator.chance(0.03) ? 1 : 0;
    person.headImgSeq = generator.headImgSeq();
    return person;
}

// Friends that carry what breaks naive clients: emoji markup, quotes and a
// backslash that the JSON escapes, characters outside GB2312 (one outside
// the BMP), initials that are lower-case, digits or nothing, and remarks a
// zombie screening or a sex-region labelling left behind earlier.
std::vector<SimContact> specialFriends(Generator& generator) {
    struct Special {
        const char* nickName;
        const char* remarkName;
    };
    static constexpr std::array specials{
        Special{"<span class=\"emoji emoji1f604\"></span>阳光男孩", ""},
        Special{"阿\"强\"", ""},
        Special{"𠀀小宝", ""},
        Special{"㐵丽", "表姐"},
        Special{"喆哥", ""},
        Special{"iris", ""},
        Special{"123木头人", ""},
        Special{"<span class=\"emoji emoji1f339\"></span>", ""},
        Special{"Kevin\\王", ""},
        Special{"堃玥", "A0000Tarsel检测僵尸0003"},
        Special{"周昇", "男-广东-老周"},
    };
    // Each special still goes through makePerson, so its other fields are random draws, and the
    // number and order of specials shift every later draw. An empty remarkName means no remark.
    std::vector<SimContact> friends;
    for (const Special& special : specials) {
        SimContact person = makePerson(generator, special.nickName);
        person.remarkName = special.remarkName;
        friends.push_back(std::move(person));
    }
    return friends;
}

std::string remarkFor(Generator& generator, const SimContact& person) {
    // "张总", "李老师": the surname is the first character of a plain Chinese name.
    const std::string& name = person.nickName;
    // A lead byte from 0xE0 to 0xEF starts a three-byte character, and those three bytes become
    // the surname. Names starting with ASCII, emoji markup or a four-byte character get a random
    // surname instead. Examples: "王芳" plus "姐" gives "王姐"; "Lucy" might give "陈老师"; "欧阳伟" keeps
    // only "欧".
    const bool chineseStart =
        !name.empty() && static_cast<unsigned char>(name[0]) >= 0xE0 && static_cast<unsigned char>(name[0]) < 0xF0;
    const std::string surname = chineseStart ? name.substr(0, 3) : std::string(generator.pick(surnames));
    return surname + generator.pick(remarkPatterns);
}

SimContact makeAccount(Generator& generator, const Account& account) {
    SimContact contact;
    contact.kind = SimContactKind::officialAccount;
    // A fixed userName is used as given and is not entered in the generator's set; the others draw
    // a unique "@" name. All accounts share contactFlag 3, snsFlag 0, attrStatus 0 and one region.
    contact.userName = *account.userName ? std::string(account.userName) : generator.uniqueName("@", 32);
    contact.nickName = account.nickName;
    contact.verifyFlag = account.verifyFlag;
    contact.alias = account.alias;
    contact.signature = account.signature;
    contact.contactFlag = 3;
    contact.snsFlag = 0;
    contact.attrStatus = 0;
    contact.headImgSeq = generator.headImgSeq();
    contact.province = "广东";
    contact.city = "深圳";
    return contact;
}

// Distinct positions into `pool`, in random order.
std::vector<std::size_t> choose(Generator& generator, std::size_t count, std::size_t pool) {
    // Shuffling the whole pool and then truncating gives a uniform subset without repeats. A count
    // above the pool is capped, so a group that asks for more people than exist gets all of them;
    // a pool of 0 yields an empty list. Each call costs a shuffle of the full pool.
    std::vector<std::size_t> positions(pool);
    for (std::size_t i = 0; i < pool; ++i) positions[i] = i;
    std::shuffle(positions.begin(), positions.end(), generator.engine());
    positions.resize(std::min(count, pool));
    return positions;
}

// A share of `total`, at least one when there is anyone to take it from.
std::size_t shareOf(std::size_t total, double share) {
    if (total < 2) return 0;
    // Trace with total 300: share 0.05 gives lround(15.0) = 15 and 0.03 gives 9. With total 10,
    // share 0.03 rounds 0.3 to 0 and is raised to 1. A total of 0 or 1 gives 0.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(static_cast<double>(total) * share)));
}

}  // namespace

SimScenario SimScenario::demo(std::size_t friendCount, unsigned seed) {
    Generator generator(seed);
    SimScenario scenario;

    // below(999999999) gives 0 to 999999998, so uin runs from 1000000000 to 1999999998 and always
    // has ten digits.
    scenario.self.uin = std::to_string(1000000000 + generator.below(1999999999 - 1000000000));
    scenario.self.userName = generator.uniqueName("@", 32);
    scenario.self.nickName = "林晓明";
    scenario.self.sex = 1;
    scenario.self.signature = "一切都是最好的安排";
    scenario.self.alias = "linxm_1988";
    scenario.self.headImgSeq = generator.headImgSeq();

    // The specials are drawn first. A friendCount below their number keeps only the first ones,
    // although the draws for the dropped ones have already been made. The loop then adds random
    // friends, 15% of them with a remark from remarkFor.
    std::vector<SimContact> friends = specialFriends(generator);
    if (friends.size() > friendCount) friends.resize(friendCount);
    while (friends.size() < friendCount) {
        SimContact person = makePerson(generator, generator.personName());
        if (generator.chance(0.15)) person.remarkName = remarkFor(generator, person);
        friends.push_back(std::move(person));
    }

    // Draws the deleted share plus the blocked share as distinct friend positions. The first
    // deletedCount positions in that shuffled list become deletedUser and the rest blockedUser.
    // With 300 friends that is 24 positions: 15 deleted and 9 blocked. Special friends can be
    // among them.
    const auto outsiders =
        choose(generator, shareOf(friends.size(), 0.05) + shareOf(friends.size(), 0.03), friends.size());
    const std::size_t deletedCount = shareOf(friends.size(), 0.05);
    for (std::size_t i = 0; i < outsiders.size(); ++i) {
        friends[outsiders[i]].friendship = i < deletedCount ? SimFriendship::deletedUser : SimFriendship::blockedUser;
    }

    // 42 strangers are made like friends and then changed: the stranger kind, attrStatus from
    // memberAttrStatus, contactFlag 0 and never starred. They keep friendship mutual, but
    // friendsWith never looks at them.
    for (std::size_t i = 0; i < 42; ++i) {
        SimContact stranger = makePerson(generator, generator.personName());
        stranger.kind = SimContactKind::stranger;
        stranger.attrStatus = generator.pick(memberAttrStatus);
        stranger.contactFlag = 0;
        stranger.starFriend = 0;
        scenario.strangers.push_back(std::move(stranger));
    }

    std::vector<SimContact> groupChats;
    for (const Group& group : groups) {
        SimContact chat;
        chat.kind = SimContactKind::groupChat;
        chat.userName = generator.uniqueName("@@", 64);
        chat.nickName = group.nickName;
        chat.encryChatRoomId = generator.uniqueName("@", 32);
        chat.contactFlag = generator.chance(0.5) ? 3 : 2;
        chat.ownedBySelf = group.ownedBySelf;
        // The user is always member 0; the shuffle below starts at begin() + 1, so that place is
        // kept. Each group picks its friends and strangers on its own, so a stranger may sit in
        // several groups or none. About 20% of friend members get "老" plus their nickname as the
        // group display name.
        chat.members.push_back({scenario.self.userName, ""});
        for (const std::size_t at : choose(generator, group.friends, friends.size())) {
            chat.members.push_back({friends[at].userName, generator.chance(0.2) ? "老" + friends[at].nickName : ""});
        }
        for (const std::size_t at : choose(generator, group.strangers, scenario.strangers.size())) {
            chat.members.push_back({scenario.strangers[at].userName, ""});
        }
        std::shuffle(chat.members.begin() + 1, chat.members.end(), generator.engine());
        groupChats.push_back(std::move(chat));
    }

    // Friends, then accounts, then chats are appended and the whole list is shuffled, so no kind
    // can be found by position. Strangers keep their creation order in their own vector.
    for (auto& person : friends) scenario.contacts.push_back(std::move(person));
    for (const Account& account : accounts) scenario.contacts.push_back(makeAccount(generator, account));
    for (auto& chat : groupChats) scenario.contacts.push_back(std::move(chat));
    // The service lists its contacts in no order a client could rely on.
    std::shuffle(scenario.contacts.begin(), scenario.contacts.end(), generator.engine());
    return scenario;
}

// Linear search of contacts and then strangers. The returned pointer points into one of the
// vectors and holds only until that vector is resized or reassigned.
const SimContact* SimScenario::find(std::string_view userName) const {
    for (const auto* list : {&contacts, &strangers}) {
        const auto found = std::find_if(list->begin(), list->end(),
                                        [userName](const SimContact& contact) { return contact.userName == userName; });
        if (found != list->end()) return &*found;
    }
    return nullptr;
}

SimContact* SimScenario::find(std::string_view userName) {
    // Reuses the const overload. Removing const from its result is sound here because this
    // overload is only reached through a non-const SimScenario.
    return const_cast<SimContact*>(static_cast<const SimScenario&>(*this).find(userName));
}

// Persons, accounts and chats come from contacts and strangers from strangers, each in stored
// order; a kind with no members gives an empty vector.
std::vector<const SimContact*> SimScenario::ofKind(SimContactKind kind) const {
    std::vector<const SimContact*> found;
    for (const auto* list : {&contacts, &strangers}) {
        for (const SimContact& contact : *list) {
            if (contact.kind == kind) found.push_back(&contact);
        }
    }
    return found;
}

// Only persons in contacts are considered, so strangers are never returned even though they carry
// a friendship value.
std::vector<const SimContact*> SimScenario::friendsWith(SimFriendship friendship) const {
    std::vector<const SimContact*> found;
    for (const SimContact& contact : contacts) {
        if (contact.kind == SimContactKind::person && contact.friendship == friendship) found.push_back(&contact);
    }
    return found;
}

}  // namespace velmo
