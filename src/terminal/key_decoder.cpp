#include "terminal/key_decoder.hpp"

#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace terminal {
namespace {

namespace key = console::key;

std::string Byte(char c) {
    return std::string(1, c);
}

// ESC [ n ~ as most terminals send it.
std::optional<std::string> TildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return key::Extended(key::kHome);
        case 4:
        case 8:
            return key::Extended(key::kEnd);
        case 2:
            return key::Extended(key::kIns);
        case 3:
            return key::Extended(key::kDel);
        case 5:
            return key::Extended(key::kPgUp);
        case 6:
            return key::Extended(key::kPgDn);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return key::Extended(key::FunctionKey(n - 10));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return key::Extended(key::FunctionKey(n - 11));
        case 23:
        case 24:
            return key::Extended(key::FunctionKey(n - 12));
        default:
            return std::nullopt;
    }
}

// The final byte of ESC [ X or ESC O X with no parameters.
std::optional<std::string> CursorKey(char final) {
    switch (final) {
        case 'A':
            return key::Extended(key::kUp);
        case 'B':
            return key::Extended(key::kDown);
        case 'C':
            return key::Extended(key::kRight);
        case 'D':
            return key::Extended(key::kLeft);
        case 'H':
            return key::Extended(key::kHome);
        case 'F':
            return key::Extended(key::kEnd);
        default:
            return std::nullopt;
    }
}

// ESC O X: the cursor keys, F1-F4, and the keypad in application mode.
std::optional<std::string> Ss3Key(char final) {
    if (auto cursor = CursorKey(final)) return cursor;
    if (final >= 'P' && final <= 'S') return key::Extended(key::FunctionKey(final - 'P' + 1));
    if (final >= 'p' && final <= 'y') return Byte(static_cast<char>('0' + (final - 'p')));
    if (final >= 'j' && final <= 'o') return Byte("*+,-./"[final - 'j']);
    if (final == 'M') return Byte(key::kEnter);
    if (final == 'X') return Byte('=');
    return std::nullopt;
}

// A parameter of one to three digits, or -1.
int SmallNumber(std::string_view text) {
    if (text.empty() || text.size() > 3) return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

KeyDecoder::KeyDecoder(Options options, std::vector<std::pair<std::string, std::string>> known)
    : options_(options), known_(std::move(known)) {}

void KeyDecoder::Emit(Input::Kind kind, std::string code) {
    out_.push_back({kind, std::move(code)});
}

std::optional<Input> KeyDecoder::Take() {
    if (out_.empty()) return std::nullopt;
    Input input = std::move(out_.front());
    out_.pop_front();
    return input;
}

void KeyDecoder::Feed(std::string_view bytes, Millis now) {
    for (char c : bytes) Feed(static_cast<std::uint8_t>(c), now);
}

std::optional<Millis> KeyDecoder::Deadline() const {
    switch (state_) {
        case State::kGround:
            return std::nullopt;
        case State::kEscape:
            return started_ + options_.escWait;
        default:
            return started_ + options_.sequenceWait;
    }
}

void KeyDecoder::Expire(Millis now) {
    const std::optional<Millis> deadline = Deadline();
    if (!deadline || now < *deadline) return;
    if (state_ == State::kEscape && !alt_) Emit(Input::Kind::kKey, Byte(key::kEscape));
    Finish(std::nullopt);
}

void KeyDecoder::Begin(State state, Millis now) {
    if (state_ == State::kGround) {
        started_ = now;
        sequence_.clear();
        alt_ = false;
    }
    state_ = state;
}

// The sequence is over: its key comes out, if it has one.
void KeyDecoder::Finish(std::optional<std::string> code) {
    if (code && !alt_) Emit(Input::Kind::kKey, std::move(*code));
    state_ = State::kGround;
    sequence_.clear();
    alt_ = false;
    pending_ = 0;
}

// A byte that cannot belong to the sequence: the sequence is dropped and
// the byte read afresh.
void KeyDecoder::Abandon(std::uint8_t byte, Millis now) {
    Finish(std::nullopt);
    Feed(byte, now);
}

std::optional<std::string> KeyDecoder::Known() const {
    for (const auto& [sequence, code] : known_) {
        if (sequence == sequence_) return code;
    }
    return std::nullopt;
}

void KeyDecoder::Feed(std::uint8_t byte, Millis now) {
    Expire(now);
    if (state_ != State::kGround) sequence_ += static_cast<char>(byte);
    switch (state_) {
        case State::kGround:
            return Ground(byte, now);
        case State::kEscape:
            return Escape(byte, now);
        case State::kCsi:
            return Csi(byte, now);
        case State::kSs3:
            return Ss3(byte, now);
        case State::kString:
            if (byte == 0x07) return Finish(std::nullopt);
            if (byte == 0x1B) state_ = State::kStringEsc;
            if (!options_.utf8 && byte == 0x9C) return Finish(std::nullopt);
            return;
        case State::kStringEsc:
            if (byte == '\\') return Finish(std::nullopt);
            // Not ST: the string ends unfinished and this ESC starts anew.
            Finish(std::nullopt);
            Begin(State::kEscape, now);
            sequence_ = "\x1B";
            sequence_ += static_cast<char>(byte);
            return Escape(byte, now);
        case State::kUtf8:
            return Utf8(byte, now);
        case State::kSkip:
            if (--pending_ == 0) Finish(std::nullopt);
            return;
        case State::kLinuxKey:
            if (byte >= 'A' && byte <= 'E') {
                return Finish(key::Extended(key::FunctionKey(byte - 'A' + 1)));
            }
            return Finish(std::nullopt);
    }
}

void KeyDecoder::Ground(std::uint8_t byte, Millis now) {
    if (byte == 0x1B) {
        Begin(State::kEscape, now);
        sequence_ = "\x1B";
        return;
    }
    if (byte == static_cast<std::uint8_t>(key::kBreak)) return Emit(Input::Kind::kBreak);
    if (byte == static_cast<std::uint8_t>(key::kSuspend)) return Emit(Input::Kind::kSuspend);
    if (byte == 0x7F || byte == 0x08) return Emit(Input::Kind::kKey, Byte(key::kBackspace));
    if (byte == '\n') return Emit(Input::Kind::kKey, Byte(key::kEnter));
    if (byte < 0x80) return Emit(Input::Kind::kKey, Byte(static_cast<char>(byte)));
    if (!options_.utf8) {
        // Eight-bit controls; other high bytes have no glyph this program
        // can tell in a locale that is not UTF-8.
        if (byte < 0xA0) Control1(byte, now);
        return;
    }
    if (byte >= 0xC2 && byte <= 0xF4) {
        Begin(State::kUtf8, now);
        pending_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        codePoint_ = byte & (byte < 0xE0 ? 0x1F : byte < 0xF0 ? 0x0F : 0x07);
    }
    // A stray continuation byte or an impossible lead is no key.
}

void KeyDecoder::Utf8(std::uint8_t byte, Millis now) {
    if ((byte & 0xC0) != 0x80) return Abandon(byte, now);
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--pending_ > 0) return;
    const char32_t c = codePoint_;
    const bool alt = alt_;
    Finish(std::nullopt);
    if (alt) return;  // Alt plus a character
    if (c < 0xA0) return Control1(c, now);
    Character(c);
}

void KeyDecoder::Character(char32_t c) {
    if (const auto byte = console::cp437::FromGlyph(c)) {
        Emit(Input::Kind::kKey, Byte(static_cast<char>(*byte)));
    }
}

// The C1 controls that open a sequence, sent as one byte or in UTF-8.
void KeyDecoder::Control1(char32_t c, Millis now) {
    State next;
    switch (c) {
        case 0x9B:
            next = State::kCsi;
            break;
        case 0x8F:
            next = State::kSs3;
            break;
        case 0x90:
        case 0x98:
        case 0x9D:
        case 0x9E:
        case 0x9F:
            next = State::kString;
            break;
        default:
            return;
    }
    Begin(next, now);
    // Kept in the seven-bit form, so that terminfo's strings match it.
    sequence_ = next == State::kCsi ? "\x1B[" : next == State::kSs3 ? "\x1BO" : "\x1B]";
}

void KeyDecoder::Escape(std::uint8_t byte, Millis now) {
    switch (byte) {
        case '[':
            state_ = State::kCsi;
            return;
        case 'O':
            state_ = State::kSs3;
            return;
        case ']':
        case 'P':
        case '_':
        case '^':
        case 'X':
            state_ = State::kString;
            return;
        case 0x1B:
            // ESC ESC: Alt plus whatever the second ESC begins.
            alt_ = true;
            sequence_ = "\x1B";
            started_ = now;
            return;
        default:
            break;
    }
    if (options_.utf8 && byte >= 0xC2 && byte <= 0xF4) {
        alt_ = true;
        state_ = State::kUtf8;
        pending_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        codePoint_ = 0;
        return;
    }
    // Alt plus a key: nothing the program has a use for.
    Finish(Known());
}

void KeyDecoder::Csi(std::uint8_t byte, Millis now) {
    if (byte >= 0x20 && byte <= 0x3F) return;  // parameters and intermediates
    if (byte < 0x40 || byte > 0x7E) return Abandon(byte, now);
    if (const auto known = Known()) return Finish(known);
    const std::string_view body = std::string_view(sequence_).substr(2, sequence_.size() - 3);
    const char final = static_cast<char>(byte);
    if (body.empty()) {
        if (final == 'M') {
            // An X10 mouse report: three raw bytes follow.
            state_ = State::kSkip;
            pending_ = 3;
            return;
        }
        if (final == '[') {
            state_ = State::kLinuxKey;
            return;
        }
        return Finish(CursorKey(final));
    }
    if (final == '~') return Finish(TildeKey(SmallNumber(body)));
    // Modified keys, mouse reports, replies to queries.
    Finish(std::nullopt);
}

void KeyDecoder::Ss3(std::uint8_t byte, Millis now) {
    if (byte >= 0x20 && byte <= 0x3F) return;  // a modifier some terminals put here
    if (byte < 0x40 || byte > 0x7E) return Abandon(byte, now);
    if (const auto known = Known()) return Finish(known);
    if (sequence_.size() != 3) return Finish(std::nullopt);
    Finish(Ss3Key(static_cast<char>(byte)));
}

}  // namespace terminal
