// SPDX-License-Identifier: MIT
#include "terminal/key_decoder.hpp"

#include "base/utf8.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"

namespace terminal {
namespace {

namespace key = console::key;

std::string Byte(char c) {
    return std::string(1, c);
}

// Bytes of a paste, and at most this many of them are kept.
constexpr std::size_t kLongestPaste = 4096;
// Bytes of a sequence kept while it has not ended: no key is that long, so
// what lies past this is dropped (the sequence with it), its introducer and
// last bytes kept to see how it ends.
constexpr std::size_t kLongestSequence = 4096;
constexpr std::size_t kKeptEnd = 2;
constexpr std::string_view kPasteStart = "\x1B[200~";
constexpr std::string_view kPasteEnd = "\x1B[201~";

std::vector<KeyForm> MakeCommonForms() {
    using key::Extended;
    std::vector<KeyForm> forms = {
        {"\x1B[1~", Extended(key::kHome)},
        {"\x1B[7~", Extended(key::kHome)},
        {"\x1B[H", Extended(key::kHome)},
        {"\x1BOH", Extended(key::kHome)},
        {"\x1B[4~", Extended(key::kEnd)},
        {"\x1B[8~", Extended(key::kEnd)},
        {"\x1B[F", Extended(key::kEnd)},
        {"\x1BOF", Extended(key::kEnd)},
        {"\x1B[5~", Extended(key::kPgUp)},
        {"\x1B[6~", Extended(key::kPgDn)},
        {"\x1B[2~", Extended(key::kIns)},
        {"\x1B[3~", Extended(key::kDel)},
        {"\x1B[A", Extended(key::kUp)},
        {"\x1BOA", Extended(key::kUp)},
        {"\x1B[B", Extended(key::kDown)},
        {"\x1BOB", Extended(key::kDown)},
        {"\x1B[C", Extended(key::kRight)},
        {"\x1BOC", Extended(key::kRight)},
        {"\x1B[D", Extended(key::kLeft)},
        {"\x1BOD", Extended(key::kLeft)},
        // The keypad in application mode gives its characters.
        {"\x1BOM", Byte(key::kEnter)},
        {"\x1BOX", "="},
    };
    // F1-F12: xterm's ESC O P-S, the VT220's ESC [ 11-24 ~, the Linux console's ESC [ [ A-E.
    const char* const tilde[] = {"11", "12", "13", "14", "15", "17",
                                 "18", "19", "20", "21", "23", "24"};
    for (int n = 1; n <= 12; ++n) {
        const std::string code = Extended(key::FunctionKey(n));
        forms.push_back({std::string("\x1B[") + tilde[n - 1] + "~", code});
        if (n <= 4) forms.push_back({std::string("\x1BO") + static_cast<char>('P' + n - 1), code});
        if (n <= 5) forms.push_back({std::string("\x1B[[") + static_cast<char>('A' + n - 1), code});
    }
    for (int digit = 0; digit <= 9; ++digit) {
        forms.push_back({std::string("\x1BO") + static_cast<char>('p' + digit),
                         Byte(static_cast<char>('0' + digit))});
    }
    for (int sign = 0; sign < 6; ++sign) {
        forms.push_back(
            {std::string("\x1BO") + static_cast<char>('j' + sign), Byte("*+,-./"[sign])});
    }
    return forms;
}

bool IsControl(std::uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

std::vector<KeyName> MakeKeyNames() {
    using key::Extended;
    std::vector<KeyName> names = {
        {"khome", Extended(key::kHome)},
        {"kend", Extended(key::kEnd)},
        {"kpp", Extended(key::kPgUp)},
        {"knp", Extended(key::kPgDn)},
        {"kich1", Extended(key::kIns)},
        {"kdch1", Extended(key::kDel)},
        {"kcuu1", Extended(key::kUp)},
        {"kcud1", Extended(key::kDown)},
        {"kcub1", Extended(key::kLeft)},
        {"kcuf1", Extended(key::kRight)},
        // The keypad's corners and centre, and the old find and select keys.
        {"ka1", Extended(key::kHome)},
        {"kc1", Extended(key::kEnd)},
        {"ka3", Extended(key::kPgUp)},
        {"kc3", Extended(key::kPgDn)},
        {"kfnd", Extended(key::kHome)},
        {"kslt", Extended(key::kEnd)},
        {"kent", Byte(key::kEnter)},
        {"kbs", Byte(key::kBackspace)},
    };
    static const char* const kFunction[] = {"kf1", "kf2", "kf3", "kf4",  "kf5",  "kf6",
                                            "kf7", "kf8", "kf9", "kf10", "kf11", "kf12"};
    for (int n = 1; n <= 12; ++n)
        names.push_back({kFunction[n - 1], Extended(key::FunctionKey(n))});
    return names;
}

}  // namespace

const std::vector<KeyName>& TerminfoKeyNames() {
    static const std::vector<KeyName> names = MakeKeyNames();
    return names;
}

const std::vector<KeyForm>& CommonKeyForms() {
    static const std::vector<KeyForm> forms = MakeCommonForms();
    return forms;
}

// The terminal's own strings come first, then the common forms; of two
// that spell one sequence, the first.
KeyDecoder::KeyDecoder(Options options,
                       const std::vector<std::pair<std::string, std::string>>& known)
    : options_(options) {
    for (const auto& [sequence, code] : known) known_.emplace(sequence, code);
    for (const KeyForm& form : CommonKeyForms()) known_.emplace(form.sequence, form.code);
}

void KeyDecoder::Emit(Input::Kind kind, std::string code) {
    out_.push_back({kind, std::move(code)});
}

std::size_t KeyDecoder::HeldBytes() const {
    return sequence_.size() + paste_.size();
}

std::optional<Input> KeyDecoder::Take() {
    if (out_.empty()) return std::nullopt;
    Input input = std::move(out_.front());
    out_.pop_front();
    return input;
}

void KeyDecoder::Feed(std::string_view bytes, Millis now) {
    ++read_;
    if (std::exchange(afterLoneEsc_, false) && state_ == State::kGround && LateTail(bytes)) {
        // Read as the sequence its ESC began, and dropped whole.
        lastByte_ = now;
        Begin(State::kEscape);
        sequence_ = "\x1B";
        Feed(static_cast<std::uint8_t>(bytes.front()), now);
        mayBeAlt_ = false;
        dropWhole_ = true;
        bytes.remove_prefix(1);
    }
    for (char c : bytes) Feed(static_cast<std::uint8_t>(c), now);
}

// The bytes that only continue a sequence, after an Esc the Esc wait made
// a key. Where no line is typed, none of them is a key, so the first tells;
// while one is, the read must hold the whole rest of a well-formed sequence
// (a person may type these bytes, one by one).
bool KeyDecoder::LateTail(std::string_view bytes) const {
    if (bytes.empty() ||
        std::string_view("[O]P_^X").find(bytes.front()) == std::string_view::npos) {
        return false;
    }
    if (!typing_) return true;
    std::size_t at = 1;
    if (bytes.front() == '[' || bytes.front() == 'O') {
        // Parameters and intermediates, then the final byte.
        while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x3F) ++at;
        if (at == bytes.size() || bytes[at] < 0x40 || bytes[at] > 0x7E) return false;
        // An X10 mouse report: three raw bytes follow ESC [ M.
        return bytes.substr(0, 2) != "[M" || bytes.size() >= 5;
    }
    // A string, to its BEL or ST.
    for (; at < bytes.size(); ++at) {
        if (bytes[at] == 0x07 || bytes.substr(at, 2) == "\x1B\\") return true;
    }
    return false;
}

// The one timer that makes a key is the Esc wait: a lone ESC is the Esc
// key, a string introducer alone was Alt and a key. Everything else ends by
// its own bytes, and is given up only when nothing at all has come for the
// sequence wait.
std::optional<Millis> KeyDecoder::Deadline() const {
    switch (state_) {
        case State::kGround:
            return std::nullopt;
        case State::kEscape:
            return lastByte_ + options_.escWait;
        case State::kString:
            if (sequence_.size() == 2 && mayBeAlt_) return lastByte_ + options_.escWait;
            return lastByte_ + options_.sequenceWait;
        case State::kPaste:
            // However much keeps coming: an unended paste must not keep
            // the keys from acting.
            return pasteBegan_ + options_.sequenceWait;
        default:
            return lastByte_ + options_.sequenceWait;
    }
}

void KeyDecoder::Expire(Millis now) {
    const std::optional<Millis> deadline = Deadline();
    if (!deadline || now < *deadline) return;
    if (state_ == State::kPaste) return EndPaste();
    const bool loneEsc = state_ == State::kEscape;
    if (loneEsc) Emit(Input::Kind::kKey, Byte(key::kEscape));
    // A string introducer alone was Alt and its key.
    if (state_ == State::kString && sequence_.size() == 2 && mayBeAlt_) {
        Emit(Input::Kind::kAlt, sequence_.substr(1));
    }
    Finish(std::nullopt);
    afterLoneEsc_ = loneEsc;
}

void KeyDecoder::Begin(State state) {
    if (state_ == State::kGround) sequence_.clear();
    state_ = state;
}

// The sequence is over: its key comes out, if it has one.
void KeyDecoder::Finish(std::optional<std::string> code) {
    if (code && !dropWhole_) Emit(Input::Kind::kKey, std::move(*code));
    dropWhole_ = false;
    rawControl_ = false;
    mayBeAlt_ = false;
    state_ = State::kGround;
    sequence_.clear();
    pending_ = 0;
    characterBytes_ = 0;
}

// A byte that cannot belong to the sequence: the sequence is dropped and
// the byte read afresh.
void KeyDecoder::Abandon(std::uint8_t byte) {
    Finish(std::nullopt);
    Feed(byte, lastByte_);
}

// The key of the sequence read, looked up at once.
std::optional<std::string> KeyDecoder::Known() const {
    const auto found = known_.find(sequence_);
    if (found == known_.end()) return std::nullopt;
    return found->second;
}

// Inside a paste: its bytes are kept up to the end marker.
void KeyDecoder::Paste(std::uint8_t byte) {
    if (byte == static_cast<std::uint8_t>(kPasteEnd[marker_])) {
        if (++marker_ == kPasteEnd.size()) EndPaste();
        return;
    }
    // A marker begun but not finished was pasted text after all.
    if (paste_.size() < kLongestPaste) paste_.append(kPasteEnd.substr(0, marker_));
    marker_ = byte == 0x1B ? 1 : 0;
    if (marker_ == 0 && paste_.size() < kLongestPaste) paste_ += static_cast<char>(byte);
}

// The paste comes out whole, as the characters it holds; its control bytes
// (Enter, Esc, Backspace, Ctrl-C) are dropped, so that none of them acts.
void KeyDecoder::EndPaste() {
    std::string text;
    for (std::size_t i = 0; i < paste_.size();) {
        const auto byte = static_cast<std::uint8_t>(paste_[i]);
        char32_t c = byte < 0x80 ? byte : 0;
        const std::size_t length =
            options_.utf8 ? base::DecodeUtf8(std::string_view(paste_).substr(i), c) : 0;
        i += length > 0 ? length : 1;
        if (c == 0) continue;
        // Control bytes have no glyph here, so none of them is kept.
        const auto glyph = console::cp437::FromGlyph(c);
        if (glyph && !IsControl(*glyph)) text += static_cast<char>(*glyph);
    }
    paste_.clear();
    marker_ = 0;
    state_ = State::kGround;
    sequence_.clear();
    Emit(Input::Kind::kPaste, std::move(text));
}

// Bytes are taken as arrived in time whenever they are fed: the terminal
// lets the timers run out (Expire) only when no byte is waiting to be read.
void KeyDecoder::Feed(std::uint8_t byte, Millis now) {
    lastByte_ = now;
    // CR LF, as some terminals send Enter, is one Enter.
    const bool afterCr = std::exchange(afterCr_, false);
    if (state_ != State::kGround && state_ != State::kPaste) {
        sequence_ += static_cast<char>(byte);
        if (sequence_.size() > kLongestSequence) {
            sequence_.erase(2, sequence_.size() - 2 - kKeptEnd);
            dropWhole_ = true;
        }
    }
    switch (state_) {
        case State::kGround:
            if (byte == '\n' && afterCr) return;
            afterCr_ = byte == '\r';
            return Ground(byte);
        case State::kEscape:
            return Escape(byte);
        case State::kCsi:
            return Csi(byte);
        case State::kSs3:
            return Ss3(byte);
        case State::kString:
            return String(byte);
        case State::kStringEsc:
            return StringEsc(byte);
        case State::kUtf8:
            return Utf8(byte);
        case State::kSkip:
            return Skip(byte);
        case State::kLinuxKey:
            return Finish(Known());
        case State::kPaste:
            return Paste(byte);
    }
}

// Inside a string (OSC, DCS, APC, PM, SOS): up to BEL or ST.
void KeyDecoder::String(std::uint8_t byte) {
    if (byte == 0x07) return Finish(std::nullopt);
    if (byte == 0x1B) state_ = State::kStringEsc;
    // ST as one byte (where the string began with one), or as U+009C in UTF-8.
    if (byte == 0x9C && (!options_.utf8 || rawControl_ || sequence_.ends_with("\xC2\x9C"))) {
        Finish(std::nullopt);
    }
}

// After an ESC inside a string: ST, or a new sequence.
void KeyDecoder::StringEsc(std::uint8_t byte) {
    if (byte == '\\') return Finish(std::nullopt);
    // Not ST: the string ends unfinished and this ESC starts anew.
    Finish(std::nullopt);
    Begin(State::kEscape);
    escapeRead_ = read_;
    sequence_ = "\x1B";
    sequence_ += static_cast<char>(byte);
    Escape(byte);
}

// The three raw bytes of an X10 mouse report; where the terminal encodes
// them in UTF-8 (mode 1005), each may take two.
void KeyDecoder::Skip(std::uint8_t byte) {
    if (characterBytes_ > 0 && (byte & 0xC0) == 0x80) {
        --characterBytes_;
    } else {
        characterBytes_ = options_.utf8 && byte >= 0xC2 && byte <= 0xDF ? 1 : 0;
        --pending_;
    }
    if (pending_ == 0 && characterBytes_ == 0) Finish(std::nullopt);
}

void KeyDecoder::Ground(std::uint8_t byte) {
    if (byte == 0x1B) {
        Begin(State::kEscape);
        escapeRead_ = read_;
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
        if (byte < 0xA0) Control1(byte);
        return;
    }
    // A raw C1 byte (CSI, SS3, DCS, OSC...), no UTF-8 at all, from a
    // terminal set to send 8-bit controls: the reply it begins is dropped
    // whole, never its letters.
    if (byte < 0xA0 && Control1(byte)) {
        dropWhole_ = true;
        rawControl_ = true;
        return;
    }
    if (byte >= 0xC2 && byte <= 0xF4) {
        Begin(State::kUtf8);
        pending_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        codePoint_ = byte & (byte < 0xE0 ? 0x1F : byte < 0xF0 ? 0x0F : 0x07);
    }
    // A stray continuation byte or an impossible lead is no key.
}

void KeyDecoder::Utf8(std::uint8_t byte) {
    if ((byte & 0xC0) != 0x80) return Abandon(byte);
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--pending_ > 0) return;
    const char32_t c = codePoint_;
    Finish(std::nullopt);
    if (c < 0xA0) {
        Control1(c);
        return;
    }
    Character(c);
}

void KeyDecoder::Character(char32_t c) {
    if (const auto byte = console::cp437::FromGlyph(c)) {
        Emit(Input::Kind::kKey, Byte(static_cast<char>(*byte)));
    }
}

// The C1 controls that open a sequence, sent as one byte or in UTF-8;
// false for the others, which open none.
bool KeyDecoder::Control1(char32_t c) {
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
            return false;
    }
    Begin(next);
    // Kept in the seven-bit form, so that terminfo's strings match it.
    sequence_ = next == State::kCsi ? "\x1B[" : next == State::kSs3 ? "\x1BO" : "\x1B]";
    return true;
}

void KeyDecoder::Escape(std::uint8_t byte) {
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
            mayBeAlt_ = true;
            return;
        default:
            break;
    }
    // A terminal's own key string of this form (a VT52's, say).
    if (const std::optional<std::string> code = Known()) return Finish(code);
    // A printable byte in the read that brought the ESC: Alt and that key,
    // which terminals send so (the console decides what it is).
    if (escapeRead_ == read_ && byte >= 0x20 && byte < 0x7F) {
        Emit(Input::Kind::kAlt, Byte(static_cast<char>(byte)));
        return Finish(std::nullopt);
    }
    // Esc, then any other byte: two keys, a burst from a slow link losing
    // none. ESC ESC too: an Esc key, and whatever the second ESC begins.
    Emit(Input::Kind::kKey, Byte(key::kEscape));
    Finish(std::nullopt);
    afterCr_ = byte == '\r';
    Ground(byte);
}

void KeyDecoder::Csi(std::uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x3F) return;  // parameters and intermediates
    if (byte < 0x40 || byte > 0x7E) return Abandon(byte);
    if (sequence_ == kPasteStart) {
        // Taken as a paste however its marker came (a raw CSI, a late tail).
        Finish(std::nullopt);
        state_ = State::kPaste;
        pasteBegan_ = lastByte_;
        return;
    }
    if (sequence_ == "\x1B[M") {
        // An X10 mouse report: three raw bytes follow.
        state_ = State::kSkip;
        pending_ = 3;
        return;
    }
    if (sequence_ == "\x1B[[") {
        state_ = State::kLinuxKey;
        return;
    }
    // Anything else unknown: modified keys, mouse reports, replies to queries.
    Finish(Known());
}

void KeyDecoder::Ss3(std::uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x3F) return;  // a modifier some terminals put here
    if (byte < 0x40 || byte > 0x7E) return Abandon(byte);
    Finish(Known());
}

}  // namespace terminal
