// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Turns the bytes a terminal sends into PC keys. Pure: bytes and the time
// they came in, keys out, so that the Esc rule is tested without a clock.
//
// Sequences are taken whole: CSI (ESC [ parameters, intermediates, a final
// byte), SS3 (ESC O and a byte), the strings OSC, DCS, APC, PM and SOS up to
// ST or BEL, UTF-8, bracketed pastes; in UTF-8 the C1 controls U+0090,
// U+009B, U+009C, U+009D, U+009E and U+009F act as their 7-bit forms, and
// the raw bytes of C1 controls (which begin no character) begin their
// sequences, dropped whole. A sequence with no PC key behind it is dropped
// whole: no byte of it ever comes out as a key. ESC and a printable byte in one read is that key
// with Alt (kAlt), which the console either refuses or, while a line is
// typed, takes as Esc and the key; ESC and any other byte that begins no
// sequence is an Esc key and then what that byte is. CR LF is one Enter.
//
// No timer makes bytes into keys, but for the Esc wait: a lone ESC is Esc,
// and a string introducer (ESC P, ESC ], ...) with nothing after it was Alt
// and a key. A string ends only at ST or BEL, and is given up after the
// sequence wait with no byte at all; a paste ends at its end marker, or is
// given up (and comes out as it stands) the sequence wait after it began,
// whatever keeps coming.
//
// A reply split after its ESC by more than the Esc wait (a slow link)
// comes as a lone Esc and then its tail. Where no line is typed, a byte
// after such an Esc that only continues a sequence ([ ] P O _ ^ X, none of
// them a key there) begins that sequence's tail, dropped whole; while a
// line is typed (SetTyping), where a person may type those bytes, only a
// read that begins with one and holds the rest of a well-formed sequence is.

namespace terminal {

using Millis = std::int64_t;

struct Input {
    enum class Kind { kKey, kBreak, kSuspend, kPaste, kAlt };
    Kind kind = Kind::kKey;
    // kKey: one byte, or 0 and a scan code; kPaste: the pasted characters
    // as code page bytes, without control bytes; kAlt: the printable byte
    // that came with Alt.
    std::string code;
    bool operator==(const Input&) const = default;
};

// A form in which terminals send a key, and its PC code.
struct KeyForm {
    std::string sequence;
    std::string code;
};
// The common forms, looked up after the terminal's own strings: whatever
// TERM says, each of these is its key.
const std::vector<KeyForm>& CommonKeyForms();

// A terminfo capability that names a key the program knows, and its PC code:
// the terminal's own strings, looked up first.
struct KeyName {
    const char* capability;
    std::string code;
};
const std::vector<KeyName>& TerminfoKeyNames();

class KeyDecoder {
  public:
    struct Options {
        bool utf8 = true;             // the terminal speaks UTF-8
        Millis escWait = 25;          // a lone Esc is a key once this has passed
        Millis sequenceWait = 10000;  // an unfinished sequence is given up after this quiet
    };

    // known: the terminal's own key strings (from terminfo) and their PC
    // codes, looked up before the usual forms.
    explicit KeyDecoder(Options options,
                        const std::vector<std::pair<std::string, std::string>>& known = {});

    // The bytes of one read of the terminal.
    void Feed(std::string_view bytes, Millis now);
    // A line is being typed (a prompt), where Esc and the bytes after it
    // are keys a person may type.
    void SetTyping(bool typing) { typing_ = typing; }
    // Lets time pass in which no byte came: a lone Esc comes out, an
    // unfinished sequence is given up. Never called while bytes wait.
    void Expire(Millis now);
    // When Expire next has something to do, if ever.
    std::optional<Millis> Deadline() const;
    // The next decoded key, if any.
    std::optional<Input> Take();
    // A decoded key is waiting to be taken.
    bool HasInput() const { return !out_.empty(); }
    // The bytes held of sequences and pastes not yet ended: a few KiB at
    // most, whatever comes.
    std::size_t HeldBytes() const;

  private:
    enum class State {
        kGround,
        kEscape,     // ESC seen
        kCsi,        // ESC [
        kSs3,        // ESC O
        kString,     // OSC, DCS, APC, PM, SOS: up to ST or BEL
        kStringEsc,  // ESC inside a string
        kUtf8,       // inside a multi-byte character
        kSkip,       // raw bytes that belong to the sequence (an X10 mouse report)
        kLinuxKey,   // ESC [ [ and one letter (the Linux console's F1-F5)
        kPaste,      // between the bracketed paste markers
    };

    void Feed(std::uint8_t byte, Millis now);
    bool LateTail(std::string_view bytes) const;
    void Ground(std::uint8_t byte);
    void Escape(std::uint8_t byte);
    void Csi(std::uint8_t byte);
    void Ss3(std::uint8_t byte);
    void String(std::uint8_t byte);
    void StringEsc(std::uint8_t byte);
    void Utf8(std::uint8_t byte);
    void Skip(std::uint8_t byte);
    bool Control1(char32_t c);
    void Begin(State state);
    void Finish(std::optional<std::string> code);
    void Abandon(std::uint8_t byte);
    std::optional<std::string> Known() const;
    void Emit(Input::Kind kind, std::string code = {});
    void Character(char32_t c);
    void Paste(std::uint8_t byte);
    void EndPaste();

    Options options_;
    std::unordered_map<std::string, std::string> known_;  // key sequence -> key code
    std::deque<Input> out_;
    State state_ = State::kGround;
    std::string sequence_;       // bytes of the sequence being read, from its ESC
    Millis lastByte_ = 0;        // when the last byte came
    Millis pasteBegan_ = 0;      // when the paste being read began
    int read_ = 0;               // reads fed so far
    int escapeRead_ = -1;        // the read that brought the ESC of the sequence
    bool typing_ = false;        // a line is being typed
    bool afterLoneEsc_ = false;  // the Esc wait has just made a lone ESC the Esc key
    bool mayBeAlt_ = false;    // ESC and a string introducer: with nothing after it, Alt and a key
    std::string paste_;        // the bytes of a paste so far
    std::size_t marker_ = 0;   // bytes of the end marker seen so far
    int pending_ = 0;          // UTF-8 continuation bytes or raw bytes still to come
    int characterBytes_ = 0;   // continuation bytes of a raw byte sent in UTF-8
    bool afterCr_ = false;     // the byte before was a CR: a LF now is part of its Enter
    bool dropWhole_ = false;   // a raw C1 byte in UTF-8, or too long: no key, whatever it spells
    bool rawControl_ = false;  // begun by a raw C1 byte in UTF-8: a raw ST ends it
    char32_t codePoint_ = 0;
};

}  // namespace terminal
