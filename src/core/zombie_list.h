// The zombie list (超级列表框_不是好友): 编号, 微信名, 备注名, 类型. One row per
// friend, however many notices name it; its remark follows the remarks the
// service accepts, and its kind says whether the friend deleted or blocked the user.
#pragma once

#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/list_table.h"
#include "core/zombie_kind.h"
#include "text/text_ops.h"

namespace velmo {

struct ZombieCounts {
    int deleted = 0;
    int blocked = 0;
};

class ZombieList {
public:
    static constexpr int kRemarkColumn = 2;
    static constexpr int kKindColumn = 3;

    ListTable& rows() { return rows_; }

    bool contains(const Text& userName) const;
    // "删除" or "拉黑" for a friend the notices listed; "" for anyone else.
    Text kindTextOf(const Text& userName) const;
    // Lists the friend with that remark; a friend listed already keeps its row
    // and remark, and a blocked notice outweighs a deleted one (a friend who did
    // both sends only that one).
    void add(const Text& userName, const Text& nickName, const Text& remark, ZombieKind kind);
    // The row of that friend, if listed, shows the remark the service now holds.
    void followRemark(const Text& userName, const Text& remark);
    // The friend listed under `oldUserName` goes by `newUserName` now: the service names everyone anew at a login.
    void rename(const Text& oldUserName, const Text& newUserName);
    // Keeps the friends `keep` says yes to, numbered anew in their order: one listed by an earlier run of the
    // session who is a friend again leaves the list and its counts.
    void keepOnly(const std::function<bool(const Text& userName)>& keep);
    // Rows read from a name list; they stand for no friend the notices can name.
    void replaceWithImported(std::vector<std::vector<Text>> rows);
    void clear();
    // "僵尸粉数量：N", with "（删除A，拉黑B）" once notices have listed someone.
    Text countCaption() const;
    ZombieCounts counts() const;

private:
    struct Listed {
        int row = 0;
        ZombieKind kind = ZombieKind::deleted;
    };

    mutable std::mutex mutex_;
    ListTable rows_{4};
    std::unordered_map<Text, Listed> listed_;
    int deleted_ = 0;
    int blocked_ = 0;
};

// "删除" or "拉黑"; "" when unknown.
Text zombieKindText(ZombieKind kind);

}  // namespace velmo
