// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/keys.hpp"

// A device for driving the program without a terminal: keys come from a
// script, and the script running dry ends the run.

namespace console {

struct ScriptEnded {};

class ScriptedDevice : public Device {
  public:
    // Each byte of text is one ordinary key.
    void Type(std::string_view text);
    void Extended(key::Scan scan);
    void Break();
    // Each byte of text with Alt, as ESC and the byte in one read.
    void Alt(std::string_view text);
    // Text the terminal marked as pasted.
    void Paste(std::string_view text);
    // Q pressed while the terminal is too small for the screen.
    void QuitWhileHidden();
    // Runs when the keys run dry, to look at the screen and type more.
    void Then(std::function<void()> stage) { stages_.push_back(std::move(stage)); }

    KeyEvent ReadKey(bool wait, bool typing) override;
    void AwaitKey() override;
    void Show(const Page&, int, int, bool) override { ++shows; }
    void Beep() override { ++beeps; }
    void BeginFullScreen() override { fullScreen = true; }
    bool Utf8() const override { return utf8; }
    void WriteText(std::string_view bytes) override { lineText += bytes; }

    int beeps = 0;
    int shows = 0;
    bool fullScreen = false;
    bool utf8 = true;      // the terminal it stands for speaks UTF-8
    std::string lineText;  // what was written before the full screen began

  private:
    bool Refill();

    std::deque<KeyEvent> keys_;
    std::deque<std::function<void()>> stages_;
};

}  // namespace console
