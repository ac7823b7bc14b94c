/*
 * Keeps the values that several threads share behind one mutex. Each getter copies its value out
 * under the lock and each setter replaces it under the lock, so readers only ever see snapshots.
 * The end of a session is acted on once per session id, and its handler runs after the lock is
 * released. Trace files go through maskSecrets, which collects the session's identifiers and every
 * cookie value, masks the longest first, and then masks credentials found by their place in the
 * text.
 */
#include "core/program_state.h"

#include <re2/re2.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "text/text_files.h"

namespace velmo {
namespace {

// Secrets shorter than this are not masked: they would hit ordinary digits.
constexpr std::size_t kShortestSecret = 4;

// Finds the same value as it appears percent-encoded in a URL, so "a@b" is also looked for as
// "a%40b".
std::string percentEncodedAt(std::string_view text) { return replaceAll(text, "@", "%40"); }

// Credentials by their place, for pages traced before the session knows them
// (a redirect page that failed to give a whole session), and the login ticket,
// which the session never holds: it is in the poll's reply and the redirect URL.
void maskCredentialElements(std::string& text) {
    // Keeps the tag and masks everything up to the next '<', so "<skey>abc</skey>" becomes
    // "<skey>***</skey>".
    static const RE2 elements("<(skey|wxsid|wxuin|pass_ticket)>[^<]*");
    // "uin=123&x=1" becomes "uin=***&x=1". The \b keeps a longer name such as "xsid=" from
    // matching.
    static const RE2 queryValues("\\b(skey|sid|uin|pass_ticket|ticket)=[^&\\s\"]*");
    RE2::GlobalReplace(&text, elements, "<\\1>***");
    RE2::GlobalReplace(&text, queryValues, "\\1=***");
}

}  // namespace

ProgramState::ProgramState(RunSettings settings) : settings_(std::move(settings)) {}

std::filesystem::path ProgramState::runPath(std::string_view name) const { return settings_.runDir / name; }

// Column 0 is the row number counted from 1. Columns 1 to 3 are read from the friend through
// kShown, so column 2 of row 4 shows the sex of the friend at index 4.
Text ProgramState::friendCell(int row, int column) const {
    static constexpr ContactField kShown[] = {ContactField::nickName, ContactField::sex, ContactField::remarkName};
    if (column == 0) return std::to_string(row + 1);
    return contacts_.friendText(static_cast<std::size_t>(row), kShown[column - 1]);
}

SessionState ProgramState::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

void ProgramState::reportSessionEnded(const std::string& sid, int code) {
    {
        std::lock_guard lock(mutex_);
        // Does nothing when the session has already ended, when no session id is set, or when the
        // report names an id other than the current one. This is why the handler runs at most once
        // per session.
        if (session_.ended || session_.sid.empty() || session_.sid != sid) return;
        session_.ended = true;
    }
    // Runs outside the lock, so the handler may call this object's getters without blocking on the
    // non-recursive mutex.
    if (sessionEndHandler_) sessionEndHandler_(code);
}

bool ProgramState::sessionEnded() const {
    std::lock_guard lock(mutex_);
    return session_.ended;
}

ScreeningOptions ProgramState::screeningOptions() const {
    std::lock_guard lock(mutex_);
    return screeningOptions_;
}

std::vector<Text> ProgramState::massMessageLines() const {
    std::lock_guard lock(mutex_);
    return massMessageLines_;
}

void ProgramState::setMassMessageLines(std::vector<Text> lines) {
    std::lock_guard lock(mutex_);
    massMessageLines_ = std::move(lines);
}

SendJob ProgramState::currentSendJob() const {
    std::lock_guard lock(mutex_);
    return currentSendJob_;
}

void ProgramState::setCurrentSendJob(SendJob job) {
    std::lock_guard lock(mutex_);
    currentSendJob_ = std::move(job);
}

void ProgramState::noteRateLimited(const Text& userName) {
    std::lock_guard lock(mutex_);
    rateLimited_.push_back(userName);
}

std::vector<Text> ProgramState::takeRateLimited() {
    std::lock_guard lock(mutex_);
    // Hands over the collected names and leaves an empty list, so each name reaches exactly one
    // caller.
    return std::exchange(rateLimited_, {});
}

int ProgramState::noteTooFrequent() {
    std::lock_guard lock(mutex_);
    // Counts the call itself: the first refusal of a run returns 1.
    return ++tooFrequentInRun_;
}

void ProgramState::resetTooFrequent() {
    std::lock_guard lock(mutex_);
    tooFrequentInRun_ = 0;
    refusalsAtLongestInARow_ = 0;
}

int ProgramState::noteRefusalAtLongestPause() {
    std::lock_guard lock(mutex_);
    return ++refusalsAtLongestInARow_;
}

void ProgramState::noteTextTaken() {
    std::lock_guard lock(mutex_);
    // A text the service took ends a streak of refusals at the longest pause.
    refusalsAtLongestInARow_ = 0;
}

void ProgramState::setRemarkSequence(int value) {
    std::lock_guard lock(mutex_);
    remarkSequence_ = value;
}

int ProgramState::takeRemarkNumber() {
    std::lock_guard lock(mutex_);
    // Returns the current number, then moves on: after setRemarkSequence(5), calls return 5, then
    // 6, and so on.
    return remarkSequence_++;
}

bool ProgramState::screeningPaused() const {
    std::lock_guard lock(mutex_);
    // Paused either by the user's flag or while any hold is outstanding. Holds are counted, so
    // nested hold and release pairs resume only at the last release.
    return screeningPaused_ || screeningHolds_ > 0;
}

void ProgramState::holdScreening(bool hold) {
    std::lock_guard lock(mutex_);
    // Each holdScreening(true) is undone by one holdScreening(false).
    screeningHolds_ += hold ? 1 : -1;
}

void ProgramState::setScreeningPaused(bool paused) {
    std::lock_guard lock(mutex_);
    screeningPaused_ = paused;
}

bool ProgramState::groupMembersRead() const {
    std::lock_guard lock(mutex_);
    return groupMembersRead_;
}

void ProgramState::setGroupMembersRead(bool read) {
    std::lock_guard lock(mutex_);
    groupMembersRead_ = read;
}

std::chrono::system_clock::time_point ProgramState::startTime() const {
    std::lock_guard lock(mutex_);
    return startTime_;
}

void ProgramState::setStartTime(std::chrono::system_clock::time_point time) {
    std::lock_guard lock(mutex_);
    startTime_ = time;
}

bool ProgramState::traceEnabled() const {
    std::lock_guard lock(mutex_);
    return traceEnabled_;
}

void ProgramState::setTraceEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    traceEnabled_ = enabled;
}

void ProgramState::writeTrace(std::string_view name, std::string_view text) const {
    // Checked first, so when tracing is off nothing is masked or written.
    if (!traceEnabled()) return;
    // Backslashes become slashes, so a name like "sync\x" is written as log/sync/x.txt.
    const auto path = logDir() / (replaceAll(name, "\\", "/") + ".txt");
    writeTextFile(path, maskSecrets(text), FileAccess::ownerOnly);
}

std::string ProgramState::maskSecrets(std::string_view text) const {
    // Each of the four session values is added twice, raw and percent-encoded: eight candidates
    // before the cookies.
    std::vector<std::string> secrets;
    {
        std::lock_guard lock(mutex_);
        for (const auto* value : {&session_.uin, &session_.sid, &session_.skey, &session_.passTicket}) {
            secrets.push_back(*value);
            secrets.push_back(percentEncodedAt(*value));
        }
    }
    // The cookie jar is read after the lock is released. It is its own thread-safe object, not
    // guarded by mutex_.
    const std::string cookies = cookieJar_.text();
    // Each "name=value" item adds its trimmed value. Items with no '=' are skipped.
    for (const auto item : splitText(cookies, ";")) {
        const auto eq = item.find('=');
        if (eq != std::string_view::npos) secrets.emplace_back(trimSpaces(item.substr(eq + 1)));
    }
    // Longest first, so a secret that contains another is masked whole.
    std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::string masked(text);
    for (const auto& secret : secrets) {
        // Skips empty and short values, such as a 3-digit one that would also match ordinary
        // digits.
        if (secret.size() >= kShortestSecret) masked = replaceAll(masked, secret, "***");
    }
    // Runs after the values are replaced, catching credentials the session does not hold, such as
    // the login ticket.
    maskCredentialElements(masked);
    return masked;
}

}  // namespace velmo
