// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// The PC text console: three pages of 80 x 25 cells, a cursor with its
// pending wrap, the current colour and a scrolling region of rows 1-24.
// Everything here is plain C++; a Device shows page 0 and supplies keys.

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kPages = 3;
inline constexpr int kScrollRows = 24;

struct Cell {
    std::uint8_t byte = 0x20;       // code page 437
    std::uint8_t attribute = 0x07;  // background * 16 + foreground
    bool operator==(const Cell&) const = default;
};

static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>,
              "a cell is its byte and its attribute, and rows of cells compare as bytes");

// A page of cells, and beside them the few characters the code page lacks
// (only the status line's file name has any), each shown in place of its
// cell's byte ('?' there). A row that may hold such characters is marked:
// the others' are all 0 and never looked at. Every write to a row stamps
// it anew, so that a reader can tell a row it has seen without comparing
// its cells.
class Page {
  public:
    static constexpr std::size_t kCells = kRows * kColumns;

    const Cell& operator[](std::size_t i) const { return cells_[i]; }
    const Cell* data() const { return cells_.data(); }
    const Cell* begin() const { return cells_.data(); }
    const Cell* end() const { return cells_.data() + kCells; }
    static constexpr std::size_t size() { return kCells; }

    // Cell i, showing its byte's glyph.
    void Set(std::size_t i, Cell cell) {
        cells_[i] = cell;
        Written(i / kColumns);
        if (Marked(i / kColumns)) text_[i] = 0;
    }
    // Cell i, showing text in place of its byte's glyph (0: the glyph).
    void Set(std::size_t i, Cell cell, char32_t text);
    // The count cells from i on (within its row), to be written: each shows
    // its byte's glyph from now on.
    Cell* Overwrite(std::size_t i, std::size_t count);
    // Every cell, showing its byte's glyph.
    void Fill(Cell cell);
    // What cell i shows in place of its byte's glyph; 0 for the glyph.
    char32_t Text(std::size_t i) const { return Marked(i / kColumns) ? text_[i] : 0; }
    // The characters of row r (0-based) in place of its glyphs, a cell each;
    // null where it has none.
    const char32_t* RowText(std::size_t r) const {
        return Marked(r) ? text_.data() + r * kColumns : nullptr;
    }
    // Row from of other (this page itself, may be), cells and characters,
    // in row r of this page.
    void CopyRow(const Page& other, std::size_t r, std::size_t from);
    void CopyRow(const Page& other, std::size_t r) { CopyRow(other, r, r); }
    // Row r shows what row r of other shows.
    bool SameRow(const Page& other, std::size_t r) const;
    // The last write to row r, as a number no other write to any page has
    // had: a row of this page or of a copy of it with the same stamp holds
    // the same cells (where the stamps differ, they may too).
    std::uint64_t Stamp(std::size_t r) const { return stamps_[r]; }
    bool operator==(const Page& other) const;

  private:
    bool Marked(std::size_t r) const { return ((textRows_ >> r) & 1) != 0; }
    void Unmark(std::size_t r);
    void Written(std::size_t r) { stamps_[r] = ++lastStamp_; }

    // The stamp of the last write to any page (0: the rows of a page never
    // written, which are all alike).
    static inline std::uint64_t lastStamp_ = 0;
    std::array<std::uint64_t, kRows> stamps_{};

    std::array<Cell, kCells> cells_{};
    std::uint32_t textRows_ = 0;  // a bit a row: it may hold characters
    std::array<char32_t, kCells> text_{};
};

// A cell's text for the right half of a character two cells wide, which
// the cell to its left holds: nothing of its own is shown there.
inline constexpr char32_t kCovered = 0x110000;

struct KeyEvent {
    // kPaste: text the terminal marked as pasted, which never acts as a
    // command; kAlt: a printable key with Alt, which no command is bound
    // to (typed into a line, it is Esc and the key).
    enum class Kind { kNone, kKey, kBreak, kPaste, kAlt };
    Kind kind = Kind::kNone;
    // kKey: one byte, or 0x00 and the scan code; kPaste: its bytes; kAlt: the key's byte
    std::string code;
    bool hidden = false;  // it came while the terminal was too small to show the screen
};

// A break key pressed while a line is typed: the program ends at once.
struct BreakKey {};

// What the console needs of the outside world.
class Device {
  public:
    virtual ~Device() = default;
    // The next key; with wait false, kNone when no key is waiting. typing:
    // a line is being typed, where the bytes after an Esc are keys a
    // person may type.
    virtual KeyEvent ReadKey(bool wait, bool typing) = 0;
    // Returns once a key is waiting, without taking it.
    virtual void AwaitKey() = 0;
    // Makes the terminal show page 0 and the cursor. The page is the
    // caller's own and stays where it is: a frame put off while input
    // waits shows it as it is by then.
    virtual void Show(const Page& page, int row, int column, bool cursorVisible) = 0;
    virtual void Beep() = 0;
    // The first clearing of the screen: from now on page 0 is what is seen.
    virtual void BeginFullScreen() = 0;
    // The terminal shows UTF-8 text; otherwise ASCII stand-ins.
    virtual bool Utf8() const { return true; }
    // Output before the full screen began, as plain text at the shell's cursor.
    virtual void WriteText(std::string_view bytes) = 0;
};

// What PollKey gives: the key, empty where none was waiting, and whether it
// came while the screen was hidden. Only Q does; the command loop alone
// decides whether it quits.
struct PolledKey {
    std::string code;
    bool hidden = false;
    bool empty() const { return code.empty(); }
    bool operator==(std::string_view other) const { return code == other; }
};

class Console {
  public:
    explicit Console(Device& device);

    void ClearScreen();
    void Locate(std::optional<int> row, std::optional<int> column);
    void SetColour(int foreground, int background);
    void Write(std::string_view text);
    void WriteLine(std::string_view text = {});
    void TabTo(int column);
    // One cell, shown as it is and never acted on: a byte of the code page
    // as its glyph, or (text not 0) a character the code page lacks in its
    // place; kCovered for the right half of a wide one.
    void PutCell(std::uint8_t byte, char32_t text);
    bool Utf8() const { return device_.Utf8(); }
    void WriteNumber(float value);
    void WriteUsing(std::string_view pattern, float value);
    int CursorRow() const;
    int CursorColumn() const;
    void CopyPage(int source, int destination);
    void Beep();

    // A key, or empty when none is waiting. A paste is dropped with a beep.
    PolledKey PollKey();
    std::string WaitKey();
    // Waits for any key at all, and gives it; a paste is taken too, and
    // gives nothing.
    std::string WaitAnyKey();
    std::string ReadLine();
    // Waits until PollKey has something to give; the idle command loop calls it.
    void AwaitKey();

    // Pushes page 0 to the device now, as before a wait for a key.
    void Present();

    // Read-back, for the backend and the tests.
    const Page& GetPage(int page) const { return pages_[page]; }
    const Cell& CellAt(int page, int row, int column) const;
    std::string RowText(int page, int row) const;  // UTF-8 glyphs
    std::string PageText(int page) const;          // 25 rows, each ending in '\n'
    bool FullScreen() const { return fullScreen_; }
    bool CursorVisible() const { return cursorVisible_; }

  private:
    std::size_t Index(int row, int column) const;
    void Put(std::uint8_t byte, char32_t text = 0);
    bool RefusedWhileHidden(const KeyEvent& key, bool quitMayPass);
    void Control(std::uint8_t byte);
    void LineAdvance();
    void ScrollUp();
    void ClearRows(int first, int last);
    void ShowLine(int startRow, int startColumn, const std::string& text, std::size_t oldLength,
                  std::size_t position);

    Device& device_;
    std::array<Page, kPages> pages_{};
    int row_;
    int column_;
    bool pendingWrap_ = false;
    std::uint8_t attribute_ = 0x07;
    bool cursorVisible_ = false;
    bool fullScreen_ = false;
};

}  // namespace console
