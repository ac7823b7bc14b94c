// The program state: every value that more than one thread reads. Values are
// replaced whole under the state's lock; readers take snapshots.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/contact_lists.h"
#include "core/friend_evidence.h"
#include "core/list_table.h"
#include "core/run_journal_port.h"
#include "core/run_settings.h"
#include "core/send_limits.h"
#include "core/zombie_list.h"
#include "http/cookie_jar.h"
#include "text/text_ops.h"
#include "http/web_client.h"

namespace velmo {

// What one login creates and a reset clears. The cookie jar belongs to it too
// but lives in its own thread-safe object, `ProgramState::cookieJar()`.
struct SessionState {
    std::string loginUuid;
    Text pollOutcome;
    bool scanConfirmed = false;
    Bytes qrImage;
    std::string uin;
    std::string sid;
    std::string skey;
    std::string passTicket;
    std::string baseUrl;
    std::string pushUrl;
    Text selfUserName;
    Text selfNickName;
    Text selfSex;
    Bytes selfHeadImage;
    std::int64_t syncCounter = 0;
    std::string syncKeyQuery;
    std::string syncKeyList;
    std::string syncKeyCount;
    int syncRound = 1;
    bool ended = false;  // the service ended this session; a new login is needed
    // The last synccheck round (its syncCounter) that came back with nothing new: every notice of a text
    // sent before that round began has come in by then.
    std::int64_t lastQuietRound = 0;
};

// The settings the user makes with the main window's controls, as texts where
// the control holds a text; the windows keep them up to date.
struct ScreeningOptions {
    Text sendInterval = "1000";  // 编辑框_发送间隔, milliseconds
    Text failurePause = "180";   // 编辑框_失败暂停, seconds
    bool remarkZombies = true;       // 选择框_备注僵尸粉
    bool remarkAll = false;          // 选择框_备注所有
    bool remarkWhileSending = true;  // 单选框_边发边备注 (else 单选框_发完再备注)
    SendLimits limits;               // from the settings file
    // The zombies found get their numbered remarks. The window always gives them; velmo-cli only when asked.
    bool giveZombieRemarks = true;
};

class ProgramState {
public:
    static constexpr int kResultColumn = 4;  // the friend list's "结果" column

    explicit ProgramState(RunSettings settings);

    const RunSettings& settings() const { return settings_; }
    std::filesystem::path runPath(std::string_view name) const;  // a file or folder in the run directory
    std::filesystem::path logDir() const { return runPath("log"); }
    std::filesystem::path cookieFilePath() const { return runPath("log/cookie.txt"); }

    SessionState session() const;
    // Told, on the reporting thread, when the service has ended the session; set before any worker runs.
    void setSessionEndHandler(std::function<void(int code)> handler) { sessionEndHandler_ = std::move(handler); }
    // A worker learnt from a reply with `code` that the service ended the session with the id `sid`.
    // The first report for the session in hand marks it ended and tells the handler; later ones,
    // and those of a session already replaced, change nothing.
    void reportSessionEnded(const std::string& sid, int code);
    bool sessionEnded() const;
    template <class Change>
    void updateSession(Change&& change) {
        std::lock_guard lock(mutex_);
        change(session_);
    }
    CookieJar& cookieJar() { return cookieJar_; }
    WebClient webClient(std::stop_token stop = {}) {
        return WebClient(cookieJar_, cookieFilePath(), settings_.transport, std::move(stop));
    }

    // Where the screening run reports what it decides; set before any worker runs. Without a
    // journal of its own the program keeps nothing beyond the window.
    RunJournalPort& runJournal() { return *runJournal_; }
    void setRunJournal(RunJournalPort& journal) { runJournal_ = &journal; }

    ContactLists& contacts() { return contacts_; }
    // The rows of 超级列表框_好友: 编号, 微信名称, 性别, 备注名称, 结果; row r shows friend r.
    // Only the ticks and 结果 are kept in the table; the other cells are read from the friend.
    ListTable& friendRows() { return friendRows_; }
    // The zombie list and its rows (超级列表框_不是好友): 编号, 微信名, 备注名, 类型.
    ZombieList& zombieList() { return zombieList_; }
    ListTable& zombieRows() { return zombieList_.rows(); }
    // What the latest run's verdicts rest on, for the exports.
    FriendEvidenceStore& evidence() { return evidence_; }

    ScreeningOptions screeningOptions() const;
    template <class Change>
    void updateScreeningOptions(Change&& change) {
        std::lock_guard lock(mutex_);
        change(screeningOptions_);
    }
    // The lines of the mass-message file, in order.
    std::vector<Text> massMessageLines() const;
    void setMassMessageLines(std::vector<Text> lines);
    std::chrono::system_clock::time_point startTime() const;
    void setStartTime(std::chrono::system_clock::time_point time);

    bool traceEnabled() const;
    void setTraceEnabled(bool enabled);
    // Replaces "log/<name>.txt" ("sync\..." names land in log/sync) when tracing is on.
    void writeTrace(std::string_view name, std::string_view text) const;
    // The same for a text that costs something to build: `makeText()` runs only when tracing is on.
    template <std::invocable MakeText>
    void writeTrace(std::string_view name, MakeText&& makeText) const {
        if (traceEnabled()) writeTrace(name, std::string_view(makeText()));
    }
    // Session secrets in `text` replaced by "***", so no file holds them in the clear.
    std::string maskSecrets(std::string_view text) const;

private:
    Text friendCell(int row, int column) const;

    const RunSettings settings_;
    std::function<void(int code)> sessionEndHandler_;
    RunJournalPort noJournal_;
    RunJournalPort* runJournal_ = &noJournal_;
    mutable std::mutex mutex_;
    SessionState session_;
    CookieJar cookieJar_;
    ContactLists contacts_;
    ListTable friendRows_{5, kResultColumn, [this](int row, int column) { return friendCell(row, column); },
                         ListTable::WithResults{}};
    ZombieList zombieList_;
    FriendEvidenceStore evidence_;
    ScreeningOptions screeningOptions_;
    std::vector<Text> massMessageLines_;
    bool traceEnabled_ = false;
    std::chrono::system_clock::time_point startTime_;
};

}  // namespace velmo
