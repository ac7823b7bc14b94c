#include "screening/screening_commands.h"

#include <chrono>
#include <limits>

#include "core/main_view.h"
#include "core/wait.h"
#include "core/program_state.h"
#include "core/send_limits.h"
#include "text/code_pages.h"
#include "screening/daily_cap.h"
#include "screening/remark_operations.h"
#include "screening/remark_names.h"
#include "screening/screening_context.h"
#include "screening/result_marks.h"
#include "screening/run_confirmation.h"
#include "screening/screening_run.h"
#include "screening/text_sender.h"

namespace velmo {
namespace {

struct RunTexts {
    Text start = fromUtf8("开始");
    Text stop = fromUtf8("停止");
    Text pause = fromUtf8("暂停");
    Text resume = fromUtf8("继续");
    Text goOnQuestion = fromUtf8("继续上次未完成的检测？");
    Text howFar = fromUtf8("上次检测已完成");
    Text goOnAfterLogin = fromUtf8("上次的检测没有完成（");
    Text clickStart = fromUtf8("），点“开始”可以继续");
    Text startAgain = fromUtf8("重新开始");
    Text sessionGone = fromUtf8("登录已断开，请先重新扫码登录");
    Text restored = fromUtf8("继续上次的检测：已判定的好友不再发送，共");
    Text people = fromUtf8("人");
    Text cancel = fromUtf8("取消");
    Text stopped = fromUtf8("已停止");
    Text checkedSoFar = fromUtf8("：已检测");
    Text paused = fromUtf8("已暂停");
    Text goingOn = fromUtf8("继续检测…");
    Text noInterval = fromUtf8("请先填写操作间隔（毫秒）");
    Text journalUnreadable = fromUtf8(
        "检测记录 velmo.db 现在无法读取（可能正被另一个程序使用）。\n"
        "不读取它就开始，上次已检测过的好友会再次收到消息；这次的结果也不会被保存。");
    Text tryAgain = fromUtf8("重试");
    Text withoutJournal = fromUtf8("不用检测记录开始");
    Text noFailurePause = fromUtf8("请先填写失败暂停（秒）");
};

const RunTexts& texts() {
    static const RunTexts all;
    return all;
}

}  // namespace

ScreeningCommands::ScreeningCommands(ProgramState& state, MainView& view) : state_(state), view_(view) {}

void ScreeningCommands::toggleRun() {
    if (running_) {
        stop();
        view_.setStatusText(StatusPart::message, texts().stopped + howFarStopped());
    } else {
        startRun();
    }
}

void ScreeningCommands::startRun() {
    if (running_ || journalRead_.running()) return;
    // Nothing can be sent in a session the service ended; a run would only fail friend after friend.
    if (state_.sessionEnded()) {
        view_.setStatusText(StatusPart::message, texts().sessionGone);
        return;
    }
    const ScreeningOptions options = state_.screeningOptions();
    if (options.sendInterval.empty() || options.failurePause.empty()) {
        view_.setStatusText(StatusPart::message, options.sendInterval.empty() ? texts().noInterval : texts().noFailurePause);
        return;
    }
    const bool screening = options.remarkZombies;
    if (!screening) {
        launch(false, false, {}, std::numeric_limits<int>::max());
        return;
    }
    // A run that sends nothing would clear every tick and call every friend a fan.
    if (sendableLines(state_.massMessageLines()).empty()) {
        view_.setStatusText(StatusPart::message, nothingToSendText());
        return;
    }
    // What the journal knows is read off the window's thread; the start goes on when it is in.
    const SessionState session = state_.session();
    journalRead_.start(
        [&journal = state_.runJournal(), account = RunAccount{session.selfNickName, session.uin},
         cap = options.limits.dailyCap, runInHand = brokenOff_.has_value()](std::stop_token) {
            StartFacts facts;
            if (cap > 0) facts.leftToday = DailyCap(journal, account, cap).leftToday();
            facts.journalReadable = journal.readable();
            if (facts.journalReadable && !runInHand) facts.unfinished = journal.unfinishedRun(account);
            return facts;
        },
        [this](StartFacts facts) { startWithJournal(std::move(facts)); });
}

void ScreeningCommands::startWithJournal(StartFacts facts) {
    if (running_ || state_.sessionEnded()) return;  // the window kept working meanwhile
    const ScreeningOptions options = state_.screeningOptions();
    // At the day's cap nothing can be sent: nothing to ask about.
    if (facts.leftToday <= 0) {
        view_.setStatusText(StatusPart::message, dailyCapReachedText(options.limits.dailyCap));
        return;
    }
    if (!brokenOff_) {
        // Without the journal a run would start afresh and text every friend judged before: the user decides.
        if (!facts.journalReadable) {
            const int choice = view_.askChoice(texts().journalUnreadable,
                                               {texts().tryAgain, texts().withoutJournal, texts().cancel});
            if (choice == 0) startRun();
            if (choice != 1) return;
        }
        brokenOff_ = adoptJournaledRun(std::move(facts.unfinished));
    }
    bool resuming = false;
    int judged = 0;
    std::vector<int> awaitedRows;
    if (brokenOff_) {
        const std::optional<bool> goOn = askToResume();
        if (!goOn) return;
        resuming = *goOn;
        // Shown before the start is confirmed, so the count asked about leaves them out; asked again, the same.
        if (resuming) {
            const BrokenOffRun::Restored restored = brokenOff_->restoreInto(state_);
            judged = restored.judged;
            awaitedRows = restored.awaitedRows;
            if (journalRunId_ != 0) listRestoredZombies();
        }
    }
    launch(true, resuming, awaitedRows, facts.leftToday, judged);
}

void ScreeningCommands::launch(bool screening, bool resuming, const std::vector<int>& awaitedRows, int leftToday,
                               int judged) {
    if (!confirmStart(screening, resuming, leftToday)) return;
    if (screening && brokenOff_) {
        RunJournalPort& journal = state_.runJournal();
        journal.runResumed(journalRunId_);
        if (resuming) {
            view_.setStatusText(StatusPart::message, texts().restored + std::to_string(judged) + texts().people);
        } else {
            journal.runEnded(RunEnd::abandoned);
            // The zombies of the old run were kept for it; a new run finds them anew.
            state_.zombieList().clear();
            state_.setRemarkSequence(1);
        }
        brokenOff_.reset();
        journalRunId_ = 0;
    }
    // Friends texted before the break whose verdict was not yet in are waited for, not texted again.
    awaited_ = AwaitedNotices();
    for (const int row : awaitedRows) {
        const auto record = state_.contacts().friendAt(static_cast<std::size_t>(row));
        if (record) awaited_.add(FriendKey::of(*record, static_cast<std::size_t>(row) + 1), row, state_.session().syncCounter);
    }
    running_ = true;
    screeningRunning_ = screening;
    view_.setCaption(Caption::按钮_开始群发, texts().stop);
    screeningThread_.start(
        [this, screening, resuming](std::stop_token stop) { run(std::move(stop), screening, resuming); });
}

bool ScreeningCommands::confirmStart(bool screening, bool resuming, int leftToday) {
    const ListTable& rows = state_.friendRows();
    int friends = 0;
    for (int row = 0; row < rows.rowCount(); ++row) {
        // Going on, the zombies found before the break stay ticked but get no text.
        friends += rows.ticked(row) && (!resuming || rows.cell(row, ProgramState::kResultColumn).empty()) ? 1 : 0;
    }
    const ScreeningOptions options = state_.screeningOptions();
    const int interval = leadingNumber(options.sendInterval);
    const Text question =
        screening ? screeningRunQuestion(friends, interval, timeScale(), options.giveZombieRemarks) +
                        dailyCapNote(friends, leftToday, options.limits.dailyCap)
                  : remarkAllQuestion(friends);
    return view_.askChoice(question, {texts().start, texts().cancel}) == 0;
}

std::optional<bool> ScreeningCommands::askToResume() {
    const Text question = texts().goOnQuestion + "\n" + howFarText(*brokenOff_);
    const int choice = view_.askChoice(question, {texts().resume, texts().startAgain, texts().cancel});
    if (choice < 0 || choice > 1) return std::nullopt;
    return choice == 0;
}

Text ScreeningCommands::howFarStopped() const {
    // Judged: every row with a result; still to do: the ticked rows without one.
    const ListTable& rows = state_.friendRows();
    const int judged = rows.rowCount() - rows.countCells(ProgramState::kResultColumn, {});
    int toDo = 0;
    for (int row = 0; row < rows.rowCount(); ++row) {
        toDo += rows.ticked(row) && rows.cell(row, ProgramState::kResultColumn).empty() ? 1 : 0;
    }
    return texts().checkedSoFar + std::to_string(judged) + "/" + std::to_string(judged + toDo) + texts().people;
}

Text ScreeningCommands::howFarText(const BrokenOffRun& run) {
    return texts().howFar + std::to_string(run.judgedCount()) + "/" + std::to_string(run.friendCount()) + texts().people;
}

void ScreeningCommands::tellIfRunToGoOn() {
    const SessionState session = state_.session();
    journalReader_.start([this, account = RunAccount{session.selfNickName, session.uin},
                          inMemory = brokenOff_](std::stop_token stop) {
        std::optional<BrokenOffRun> run = inMemory;
        if (!run) {
            const std::optional<UnfinishedRun> journaled = state_.runJournal().unfinishedRun(account);
            if (journaled) run = BrokenOffRun::fromJournal(journaled->friends);
        }
        if (!run || stop.stop_requested() || running_) return;
        view_.setStatusText(StatusPart::message, texts().goOnAfterLogin + howFarText(*run) + texts().clickStart);
    });
}

std::optional<BrokenOffRun> ScreeningCommands::adoptJournaledRun(std::optional<UnfinishedRun> run) {
    if (!run) return std::nullopt;
    journalRunId_ = run->id;
    journaledKinds_.clear();
    journaledKindsByRemark_.clear();
    for (const JournaledFriend& entry : run->friends) {
        if (entry.outcome != FriendOutcome::zombie) continue;
        const ZombieKind kind = entry.type;
        journaledKinds_[entry.key] = kind;
        for (const Text* remark : {&entry.remarkGivenBefore, &entry.remarkGiven}) {
            if (!remark->empty()) journaledKindsByRemark_[{entry.key.nickName, *remark}] = kind;
        }
    }
    return BrokenOffRun::fromJournal(run->friends);
}

void ScreeningCommands::listRestoredZombies() {
    const std::vector<ContactRecord> friends = state_.contacts().friends();
    const std::vector<Text> results = state_.friendRows().column(ProgramState::kResultColumn);
    ZombieList& zombies = state_.zombieList();
    zombies.clear();
    int count = 0;
    for (std::size_t i = 0; i < friends.size() && i < results.size(); ++i) {
        if (results[i] != resultMarks().zombie) continue;
        const Text remark = isZombieRemark(friends[i].remarkName) ? friends[i].remarkName : zombieRemarkName(count + 1);
        const auto byKey = journaledKinds_.find(FriendKey::of(friends[i]));
        const auto byRemark = journaledKindsByRemark_.find({friends[i].nickName, friends[i].remarkName});
        const ZombieKind kind = byKey != journaledKinds_.end()         ? byKey->second
                                : byRemark != journaledKindsByRemark_.end() ? byRemark->second
                                                                             : ZombieKind::unknown;
        zombies.add(friends[i].userName, friends[i].nickName, remark, kind);
        ++count;
    }
    state_.setRemarkSequence(count + 1);
    view_.setCaption(Caption::标签_僵尸粉数量, zombies.countCaption());
}

void ScreeningCommands::run(std::stop_token stop, bool screening, bool resuming) {
    const ScreeningContext context{state_, view_, stop};
    const bool finished = screening ? screeningRun(context, resuming ? RunStart::resume : RunStart::fresh, awaited_, toRemark_)
                                    : remarkAllFriends(context);
    // Ended by "停止" or the end of the session (whoever stopped it has set the caption and told the
    // journal how), or because nothing was left to send. A finished run has told the journal itself.
    if (context.stopped()) return;
    running_ = false;
    view_.showProgress(0, 0, std::nullopt);
    view_.setCaption(Caption::按钮_开始群发, texts().start);
}

void ScreeningCommands::stop(RunEnd how) {
    journalRead_.stop();
    screeningThread_.stop();
    if (!running_.exchange(false)) return;
    if (screeningRunning_) state_.runJournal().runEnded(how);
    view_.setCaption(Caption::按钮_开始群发, texts().start);
    view_.showProgress(0, 0, std::nullopt);
}

void ScreeningCommands::breakOff() {
    const bool screeningWasRunning = running_ && screeningRunning_;
    stop(RunEnd::sessionEnded);
    if (!screeningWasRunning) return;
    // The friends whose text the service took are not texted again: their verdict is awaited in the next session.
    brokenOff_ = BrokenOffRun::capture(state_, awaited_.rows());
}

void ScreeningCommands::logOut() {
    stop();
    // The journal keeps the run to go on with after the next login; the window's copy goes with the lists.
    brokenOff_.reset();
    journalRunId_ = 0;
}

void ScreeningCommands::togglePause() {
    pauseShown_ = !pauseShown_;
    state_.setScreeningPaused(pauseShown_);
    view_.setCaption(Caption::按钮_暂停群发, pauseShown_ ? texts().resume : texts().pause);
    if (running_) view_.setStatusText(StatusPart::message, pauseShown_ ? texts().paused : texts().goingOn);
}

void ScreeningCommands::resetPause() {
    pauseShown_ = false;
    state_.setScreeningPaused(false);
    view_.setCaption(Caption::按钮_暂停群发, texts().pause);
}

void ScreeningCommands::onRemarkZombiesOption(bool ticked) {
    if (ticked) view_.setChecked(CheckBox::选择框_备注所有, false);
}

void ScreeningCommands::onRemarkAllOption(bool ticked) {
    if (ticked) view_.setChecked(CheckBox::选择框_备注僵尸粉, false);
}

}  // namespace velmo
