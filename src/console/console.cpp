// SPDX-License-Identifier: MIT
#include "console/console.hpp"

#include <algorithm>
#include <cstring>

#include "base/error.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "console/line_editor.hpp"
#include "console/number_format.hpp"

namespace console {
namespace {

void Require(bool ok) {
    if (!ok) throw base::ProgramError{base::code::kIllegalFunctionCall, 0, "illegal function call"};
}

// The cell the cursor of a line being edited stands on, counted from the
// line's start: after the last byte of a line that ends in column 80 it
// waits there to wrap, as after any write to column 80.
std::size_t CursorCell(int startColumn, std::size_t length, std::size_t position, bool& pending) {
    const std::size_t linear = static_cast<std::size_t>(startColumn - 1) + position;
    // A line begun in column 71 with 10 bytes gives 70 + 10 = 80, so the cursor waits on index 9,
    // which is column 80.
    pending = position > 0 && position == length && linear % kColumns == 0;
    return pending ? position - 1 : position;
}

// How many bytes of text from its start are below 0x20 (each may be a
// control the console obeys) in none: eight at a time, where a byte below
// 0x20 sets the high bit of its place in (word - 0x20 each) & ~word.
std::size_t NoneBelowSpace(const char* text, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    std::size_t count = 0;
    for (; count + 8 <= size; count += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + count, sizeof word);
        if (((word - 0x20 * kOnes) & ~word & 0x80 * kOnes) != 0) return count;
    }
    return count;
}

}  // namespace

void Page::Set(std::size_t i, Cell cell, char32_t text) {
    cells_[i] = cell;
    const std::size_t r = i / kColumns;
    Written(r);
    if (text != 0) textRows_ |= std::uint32_t{1} << r;
    if (Marked(r)) text_[i] = text;
}

Cell* Page::Overwrite(std::size_t i, std::size_t count) {
    Written(i / kColumns);
    if (Marked(i / kColumns)) std::fill_n(text_.begin() + static_cast<std::ptrdiff_t>(i), count, 0);
    return cells_.data() + i;
}

void Page::Fill(Cell cell) {
    cells_.fill(cell);
    for (std::size_t r = 0; r < kRows; ++r) {
        Unmark(r);
        Written(r);
    }
}

void Page::Unmark(std::size_t r) {
    if (!Marked(r)) return;
    std::fill_n(text_.begin() + static_cast<std::ptrdiff_t>(r * kColumns), kColumns, 0);
    textRows_ &= ~(std::uint32_t{1} << r);
}

void Page::CopyRow(const Page& other, std::size_t r, std::size_t from) {
    const auto at = static_cast<std::ptrdiff_t>(from * kColumns);
    const auto into = static_cast<std::ptrdiff_t>(r * kColumns);
    std::copy_n(other.cells_.begin() + at, kColumns, cells_.begin() + into);
    Written(r);
    if (!other.Marked(from)) return Unmark(r);
    std::copy_n(other.text_.begin() + at, kColumns, text_.begin() + into);
    textRows_ |= std::uint32_t{1} << r;
}

bool Page::SameRow(const Page& other, std::size_t r) const {
    const std::size_t first = r * kColumns;
    if (std::memcmp(cells_.data() + first, other.cells_.data() + first, kColumns * sizeof(Cell)) !=
        0) {
        return false;
    }
    if (!Marked(r) && !other.Marked(r)) return true;
    // A row not marked holds only 0s.
    return std::equal(text_.begin() + static_cast<std::ptrdiff_t>(first),
                      text_.begin() + static_cast<std::ptrdiff_t>(first + kColumns),
                      other.text_.begin() + static_cast<std::ptrdiff_t>(first));
}

bool Page::operator==(const Page& other) const {
    for (std::size_t r = 0; r < kRows; ++r) {
        if (!SameRow(other, r)) return false;
    }
    return true;
}

// The cursor starts on the last row of the scrolling region, where the
// shell's prompt is taken to be.
Console::Console(Device& device) : device_(device), row_(kScrollRows), column_(1) {}

std::size_t Console::Index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

const Cell& Console::CellAt(int page, int row, int column) const {
    return pages_[page][Index(row, column)];
}

void Console::ClearRows(int first, int last) {
    for (int row = first; row <= last; ++row) {
        std::fill_n(pages_[0].Overwrite(Index(row, 1), kColumns), kColumns, Cell{0x20, attribute_});
    }
}

void Console::ScrollUp() {
    for (int row = 1; row < kScrollRows; ++row) {
        pages_[0].CopyRow(pages_[0], static_cast<std::size_t>(row - 1),
                          static_cast<std::size_t>(row));
    }
    ClearRows(kScrollRows, kScrollRows);
}

// Clearing the pending wrap makes a line end after a full row advance one row, not two. From row
// 25 the cursor goes to row 24 after a scroll.
void Console::LineAdvance() {
    pendingWrap_ = false;
    if (row_ >= kScrollRows) {
        ScrollUp();
        row_ = kScrollRows;
    } else {
        ++row_;
    }
    column_ = 1;
}

void Console::ClearScreen() {
    if (!fullScreen_) {
        fullScreen_ = true;
        device_.BeginFullScreen();
    }
    ClearRows(1, kRows);
    row_ = 1;
    column_ = 1;
    pendingWrap_ = false;
}

void Console::Locate(std::optional<int> row, std::optional<int> column) {
    // A part left out is taken from the reported position, so this must come before the pending
    // wrap is cleared.
    const int newRow = row.value_or(CursorRow());
    const int newColumn = column.value_or(CursorColumn());
    Require(newRow >= 1 && newRow <= kRows && newColumn >= 1 && newColumn <= kColumns);
    row_ = newRow;
    column_ = newColumn;
    pendingWrap_ = false;
}

void Console::SetColour(int foreground, int background) {
    Require(foreground >= 0 && foreground <= 15 && background >= 0 && background <= 7);
    // Foreground 7 on background 1 gives 1 * 16 + 7 = 23.
    attribute_ = static_cast<std::uint8_t>(background * 16 + foreground);
}

void Console::Put(std::uint8_t byte, char32_t text) {
    if (pendingWrap_) LineAdvance();
    pages_[0].Set(Index(row_, column_), Cell{byte, attribute_}, text);
    if (column_ == kColumns) {
        pendingWrap_ = true;
    } else {
        ++column_;
    }
}

void Console::PutCell(std::uint8_t byte, char32_t text) {
    Put(byte, text);
}

void Console::Control(std::uint8_t byte) {
    switch (byte) {
        case 0x07:
            Beep();
            break;
        case 0x09: {
            if (pendingWrap_) LineAdvance();
            // Stops lie at columns 1, 9, 17 and so on: column 10 goes to 17. From column 73 the
            // stop would be 81, so the cursor waits in column 80.
            const int stop = ((column_ - 1) / 8 + 1) * 8 + 1;
            if (stop > kColumns) {
                column_ = kColumns;
                pendingWrap_ = true;
            } else {
                column_ = stop;
            }
            break;
        }
        // Each of the two bytes advances a row, so a pair of them advances two.
        case 0x0A:
        case 0x0D:
            LineAdvance();
            break;
        case 0x0B:
            row_ = column_ = 1;
            pendingWrap_ = false;
            break;
        case 0x0C:
            // Row 25 keeps its contents, unlike in ClearScreen.
            ClearRows(1, kScrollRows);
            row_ = column_ = 1;
            pendingWrap_ = false;
            break;
        case 0x1C:  // right, on to the next row at the end of one
            pendingWrap_ = false;
            if (column_ < kColumns) {
                ++column_;
            } else if (row_ < kScrollRows) {
                ++row_;
                column_ = 1;
            }
            break;
        case 0x1D:  // left, back to the end of the previous row
            pendingWrap_ = false;
            if (column_ > 1) {
                --column_;
            } else if (row_ > 1) {
                --row_;
                column_ = kColumns;
            }
            break;
        case 0x1E:
            pendingWrap_ = false;
            // From row 25 the cursor first counts as on row 24, and so ends on row 23.
            if (row_ > kScrollRows) row_ = kScrollRows;
            if (row_ > 1) --row_;
            break;
        case 0x1F:
            pendingWrap_ = false;
            if (row_ < kScrollRows) ++row_;
            break;
    }
}

void Console::Write(std::string_view text) {
    if (!fullScreen_) device_.WriteText(text);
    const int room = kColumns - column_ + 1;
    if (!pendingWrap_ && column_ != 1 && static_cast<int>(text.size()) > room) LineAdvance();
    // BEL, TAB, LF to CR, and the four cursor keys' bytes, a bit each.
    constexpr std::uint32_t kActing = 1U << 0x07 | 1U << 0x09 | 0xFU << 0x0A | 0xFU << 0x1C;
    const auto acts = [](std::uint8_t byte) { return byte < 0x20 && (kActing >> byte & 1U) != 0; };
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        if (acts(byte)) {
            Control(byte);
            ++i;
            continue;
        }
        if (pendingWrap_ || column_ == kColumns) {
            Put(byte);
            ++i;
            continue;
        }
        // The glyphs before the row's last column in one go, as Put would
        // (kept in locals: a cell's bytes could alias the members).
        const std::size_t fits =
            std::min(text.size() - i, static_cast<std::size_t>(kColumns - column_));
        std::size_t count = std::max<std::size_t>(1, NoneBelowSpace(text.data() + i, fits));
        while (count < fits && !acts(static_cast<std::uint8_t>(text[i + count]))) ++count;
        Cell* cells = pages_[0].Overwrite(Index(row_, column_), count);
        const std::uint8_t attribute = attribute_;
        for (std::size_t k = 0; k < count; ++k) {
            cells[k] = Cell{static_cast<std::uint8_t>(text[i + k]), attribute};
        }
        i += count;
        column_ += static_cast<int>(count);
    }
}

void Console::WriteLine(std::string_view text) {
    Write(text);
    if (!fullScreen_) device_.WriteText("\n");
    LineAdvance();
}

void Console::TabTo(int column) {
    Require(column >= 1 && column <= kColumns);
    if (!pendingWrap_ && column_ > column) LineAdvance();
    // A pending wrap counts as column 1 of the next row; the first blank written then makes the
    // wrap happen.
    const int current = pendingWrap_ ? 1 : column_;
    if (column > current) Write(std::string(column - current, ' '));
}

void Console::WriteNumber(float value) {
    Write(FormatNumber(value));
}

void Console::WriteUsing(std::string_view pattern, float value) {
    Write(FormatUsing(pattern, value));
}

// With a wrap pending, gives the row the next byte will land on; at the bottom that is row 24, as
// the region scrolls.
int Console::CursorRow() const {
    if (pendingWrap_) return row_ < kScrollRows ? row_ + 1 : kScrollRows;
    return row_;
}

int Console::CursorColumn() const {
    return pendingWrap_ ? 1 : column_;
}

// Copies cells only: cursor and colour stay as they are, so a caller that restores a page must
// place the cursor itself.
void Console::CopyPage(int source, int destination) {
    Require(source >= 0 && source < kPages && destination >= 0 && destination < kPages);
    pages_[destination] = pages_[source];
}

void Console::Present() {
    if (fullScreen_) device_.Show(pages_[0], row_, column_, cursorVisible_);
}

void Console::Beep() {
    // Shows the latest page before the sound.
    Present();
    device_.Beep();
}

// The console's part of the rule for the hidden screen: no key acts on it,
// each is refused with a beep, but Ctrl-C, which ends the program, and a
// typed Q where quitMayPass; the command loop decides what that Q does.
bool Console::RefusedWhileHidden(const KeyEvent& key, bool quitMayPass) {
    if (!key.hidden) return false;
    if (key.kind == KeyEvent::Kind::kBreak) throw BreakKey{};
    if (quitMayPass && key.kind == KeyEvent::Kind::kKey && (key.code == "q" || key.code == "Q")) {
        return false;
    }
    // True tells the caller to drop the key and read again.
    Beep();
    return true;
}

PolledKey Console::PollKey() {
    Present();
    for (;;) {
        KeyEvent key = device_.ReadKey(false, false);
        if (RefusedWhileHidden(key, true)) continue;
        switch (key.kind) {
            case KeyEvent::Kind::kNone:
                return {};
            case KeyEvent::Kind::kKey:
                return {std::move(key.code), key.hidden};
            case KeyEvent::Kind::kPaste:
            case KeyEvent::Kind::kAlt:
                Beep();
                break;
            case KeyEvent::Kind::kBreak:
                break;
        }
    }
}

void Console::AwaitKey() {
    Present();
    device_.AwaitKey();
}

std::string Console::WaitKey() {
    Present();
    for (;;) {
        KeyEvent key = device_.ReadKey(true, false);
        if (RefusedWhileHidden(key, false)) continue;
        if (key.kind == KeyEvent::Kind::kKey && key.code.size() == 1) return key.code;
        if (key.kind == KeyEvent::Kind::kKey || key.kind == KeyEvent::Kind::kBreak) {
            return std::string(1, '\0');
        }
        // A paste, or a key with Alt, answers nothing.
        Beep();
    }
}

std::string Console::WaitAnyKey() {
    Present();
    for (;;) {
        const KeyEvent key = device_.ReadKey(true, false);
        if (RefusedWhileHidden(key, false)) continue;
        // A key with Alt is refused, as at the command loop.
        if (key.kind == KeyEvent::Kind::kAlt) {
            Beep();
            continue;
        }
        return key.kind == KeyEvent::Kind::kKey ? key.code : std::string();
    }
}

namespace {

// What a key does to the line being typed: a paste its characters as if
// typed (no control byte is in it), a key with Alt the Esc and the key
// typed fast, so that neither is lost.
LineResult Typed(LineState& line, const KeyEvent& key) {
    switch (key.kind) {
        case KeyEvent::Kind::kPaste: {
            bool refused = false;
            for (char c : key.code) {
                refused = EditLine(line, std::string(1, c)) == LineResult::kRefused || refused;
            }
            return refused ? LineResult::kRefused : LineResult::kGoOn;
        }
        case KeyEvent::Kind::kAlt:
            EditLine(line, std::string(1, key::kEscape));
            return EditLine(line, key.code);
        case KeyEvent::Kind::kKey:
            return EditLine(line, key.code);
        default:
            return LineResult::kGoOn;
    }
}

}  // namespace

// Draws the line being edited from its start and puts the cursor at
// position, scrolling rows 1-24 when the text runs past row 24.
void Console::ShowLine(int startRow, int startColumn, const std::string& text,
                       std::size_t oldLength, std::size_t position) {
    auto place = [&](std::size_t index) {
        const std::size_t linear = static_cast<std::size_t>(startColumn - 1) + index;
        row_ = startRow + static_cast<int>(linear / kColumns);
        column_ = static_cast<int>(linear % kColumns) + 1;
    };
    const std::size_t cells = std::max(oldLength, text.size());
    for (std::size_t i = 0; i < cells; ++i) {
        place(i);
        if (row_ > kRows) break;
        pages_[0].Set(
            Index(row_, column_),
            Cell{i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0x20},
                 attribute_});
    }
    bool pending = false;
    place(CursorCell(startColumn, text.size(), position, pending));
    pendingWrap_ = pending;
}

std::string Console::ReadLine() {
    if (pendingWrap_) LineAdvance();
    int startRow = row_;
    const int startColumn = column_;
    LineState line;
    std::size_t shown = 0;
    cursorVisible_ = true;
    for (;;) {
        // Keep the cursor cell inside the scrolling region.
        const auto lastRow = [&] {
            bool pending = false;
            std::size_t last = CursorCell(startColumn, line.text.size(), line.position, pending);
            if (!line.text.empty()) last = std::max(last, line.text.size() - 1);
            const std::size_t linear = static_cast<std::size_t>(startColumn - 1) + last;
            return startRow + static_cast<int>(linear / kColumns);
        };
        while (startRow <= kScrollRows && lastRow() > kScrollRows && startRow > 1) {
            ScrollUp();
            --startRow;
        }
        ShowLine(startRow, startColumn, line.text, shown, line.position);
        shown = line.text.size();
        Present();
        const KeyEvent key = device_.ReadKey(true, true);
        if (key.kind == KeyEvent::Kind::kBreak) {
            cursorVisible_ = false;
            throw BreakKey{};
        }
        if (RefusedWhileHidden(key, false)) continue;
        switch (Typed(line, key)) {
            case LineResult::kDone:
                LineAdvance();
                cursorVisible_ = false;
                return line.text;
            case LineResult::kRefused:
                Beep();
                break;
            case LineResult::kGoOn:
                break;
        }
    }
}

std::string Console::RowText(int page, int row) const {
    std::string out;
    for (int column = 1; column <= kColumns; ++column) {
        const char32_t text = pages_[page].Text(Index(row, column));
        if (text == kCovered) continue;  // shown by the cell to its left
        cp437::AppendUtf8(out, text != 0 ? text : cp437::Glyph(CellAt(page, row, column).byte));
    }
    return out;
}

std::string Console::PageText(int page) const {
    std::string out;
    for (int row = 1; row <= kRows; ++row) out += RowText(page, row) + "\n";
    return out;
}

}  // namespace console
