// SPDX-License-Identifier: MIT
#pragma once

// The program's numbered steps, in the order it runs them. The step running
// when a failure comes is shown in the report (" Error 75 at 5000 "), and a
// failure in kStepFirstOpen is " File not found!": the numbers never change.

#include <string>

#include "console/number_format.hpp"

namespace state {

// The general report's text for an error in a step: " Error 61 at 5000 ".
inline std::string ErrorText(int code, int step) {
    return " Error" + console::FormatNumber(static_cast<float>(code)) + "at" +
           console::FormatNumber(static_cast<float>(step));
}

// Start-up: the empty line (and the user's screen kept in page 2), changed
// cleared, the default name, the error trap, the tail and the name taken,
// the file found, opened and measured, then loaded.
inline constexpr int kStepBlankLine = 10;
inline constexpr int kStepNothingChanged = 20;
inline constexpr int kStepDefaultName = 30;
inline constexpr int kStepErrorTrap = 60;
inline constexpr int kStepTakeTail = 70;
inline constexpr int kStepTakeName = 80;
inline constexpr int kStepFirstOpen = 90;
inline constexpr int kStepMeasured = 95;
inline constexpr int kStepLoad = 100;
inline constexpr int kStepDrawFrame = 110;
// The image cut into entries: at start, after W and after R.
inline constexpr int kStepSplit = 200;

// The list: the first page, a page, its lines, the rest blanked.
inline constexpr int kStepFirstPage = 300;
inline constexpr int kStepFirstAnchor = 310;
inline constexpr int kStepShowPage = 320;
inline constexpr int kStepListLine = 330;
inline constexpr int kStepNextEntry = 340;
inline constexpr int kStepBlankRest = 900;

// The command loop: a key asked for, waited for, a letter's command (R runs
// in it), a letter with none, an extended key.
inline constexpr int kStepPollKey = 1000;
inline constexpr int kStepAwaitKey = 1090;
inline constexpr int kStepCommand = 2000;
inline constexpr int kStepOtherKey = 2500;
inline constexpr int kStepPagingKey = 3000;

// W.
inline constexpr int kStepWrite = 5000;

// S: its box, the passes, the screen put back.
inline constexpr int kStepSortBox = 7000;
inline constexpr int kStepSortPasses = 7100;
inline constexpr int kStepSortDone = 7200;

// M: the screen kept, the two questions, an entry moved down, a cancel.
inline constexpr int kStepMove = 8000;
inline constexpr int kStepMoveFrom = 8010;
inline constexpr int kStepMoveTo = 8020;
inline constexpr int kStepMoveDown = 8300;
inline constexpr int kStepMoveCancel = 8500;

// Q: with unsaved changes the screen kept, the box, its answer; the end.
inline constexpr int kStepQuit = 9000;
inline constexpr int kStepQuitBox = 9010;
inline constexpr int kStepQuitBoxText = 9020;
inline constexpr int kStepQuitAnswer = 9040;
inline constexpr int kStepClose = 9100;

// The error report, its two kinds, and the user's screen given back.
inline constexpr int kStepReport = 10000;
inline constexpr int kStepReportNotFound = 10010;
inline constexpr int kStepReportError = 10020;
inline constexpr int kStepRestoreScreen = 10100;

}  // namespace state
