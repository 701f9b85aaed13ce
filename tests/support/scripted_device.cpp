// SPDX-License-Identifier: MIT
#include "scripted_device.hpp"

namespace console {

// Feeds the program keys from a test's script: the typing methods append events to keys_, and
// ReadKey hands them out in order. Once they run dry, a waiting read has Refill run the queued
// stages, which may look at the screen and type more. With no stage left either, ScriptEnded is
// thrown and unwinds the program to the test.
void ScriptedDevice::Type(std::string_view text) {
    for (char c : text) keys_.push_back({KeyEvent::Kind::kKey, std::string(1, c)});
}

void ScriptedDevice::Extended(key::Scan scan) {
    keys_.push_back({KeyEvent::Kind::kKey, key::Extended(scan)});
}

void ScriptedDevice::Break() {
    keys_.push_back({KeyEvent::Kind::kBreak, {}});
}

void ScriptedDevice::Alt(std::string_view text) {
    for (char c : text) keys_.push_back({KeyEvent::Kind::kAlt, std::string(1, c)});
}

void ScriptedDevice::Paste(std::string_view text) {
    keys_.push_back({KeyEvent::Kind::kPaste, std::string(text)});
}

void ScriptedDevice::QuitWhileHidden() {
    keys_.push_back({KeyEvent::Kind::kKey, "q", true});
}

bool ScriptedDevice::Refill() {
    while (keys_.empty() && !stages_.empty()) {
        // Taken off the queue before it runs, since a stage may itself add further stages.
        std::function<void()> stage = std::move(stages_.front());
        stages_.pop_front();
        stage();
    }
    return !keys_.empty();
}

KeyEvent ScriptedDevice::ReadKey(bool wait, bool) {
    // A read that does not wait runs no stage; it returns an empty event.
    if (keys_.empty() && (!wait || !Refill())) {
        if (wait) throw ScriptEnded{};
        return {};
    }
    KeyEvent key = keys_.front();
    keys_.pop_front();
    return key;
}

void ScriptedDevice::AwaitKey() {
    if (!Refill()) throw ScriptEnded{};
}

}  // namespace console
