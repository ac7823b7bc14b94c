// A MainView for core tests: it records what the core asked to show.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "core/main_view.h"

namespace velmo::test {

class RecordingView : public MainView {
public:
    void setWindowCaption(const Text& caption) override {
        std::lock_guard lock(mutex_);
        windowCaption_ = caption;
    }
    void setCaption(Caption control, const Text& caption) override {
        std::lock_guard lock(mutex_);
        captions_[control] = caption;
    }
    void setChecked(CheckBox control, bool checked) override {
        std::lock_guard lock(mutex_);
        checks_[control] = checked;
    }
    bool checked(CheckBox control) const {
        std::lock_guard lock(mutex_);
        const auto found = checks_.find(control);
        return found != checks_.end() && found->second;
    }
    void setHeadImage(const Bytes& picture) override {
        std::lock_guard lock(mutex_);
        headImage_ = picture;
    }
    void setStatusText(int part, const Text& text) override {
        std::lock_guard lock(mutex_);
        status_[part] = text;
    }
    void showUpdateLogModal() override {
        std::lock_guard lock(mutex_);
        ++updateLogShown_;
    }
    void showQrWindow(const Bytes& picture) override {
        std::lock_guard lock(mutex_);
        qrPicture_ = picture;
        qrWindowOpen_ = true;
    }
    void closeQrWindow() override {
        std::lock_guard lock(mutex_);
        qrWindowOpen_ = false;
    }

    Text windowCaption() const {
        std::lock_guard lock(mutex_);
        return windowCaption_;
    }
    Text caption(Caption control) const {
        std::lock_guard lock(mutex_);
        const auto found = captions_.find(control);
        return found == captions_.end() ? Text() : found->second;
    }
    Text status(int part) const {
        std::lock_guard lock(mutex_);
        const auto found = status_.find(part);
        return found == status_.end() ? Text() : found->second;
    }
    int updateLogShown() const {
        std::lock_guard lock(mutex_);
        return updateLogShown_;
    }

private:
    mutable std::mutex mutex_;
    Text windowCaption_;
    std::map<Caption, Text> captions_;
    std::map<CheckBox, bool> checks_;
    Bytes headImage_;
    std::map<int, Text> status_;
    int updateLogShown_ = 0;
    Bytes qrPicture_;
    bool qrWindowOpen_ = false;
};

}  // namespace velmo::test
