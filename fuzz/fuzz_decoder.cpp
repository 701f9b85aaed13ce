// SPDX-License-Identifier: MIT
// The key decoder on two kinds of input. Raw: arbitrary bytes at arbitrary
// times; every key that comes out must be one byte or 0 and a scan code the
// program knows, every paste characters without a control byte. Mixed:
// printable characters, and Esc before some, between sequences the program
// has no use for (modified keys, mouse reports, replies, 8-bit replies,
// strings); exactly
// the characters and the Escs must come out, so no byte inside a sequence
// ever became a key.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/keys.hpp"
#include "terminal/key_decoder.hpp"

namespace {

namespace key = console::key;
using terminal::Input;
using terminal::KeyDecoder;

bool KnownScan(std::uint8_t scan) {
    return (scan >= key::kF1 && scan <= key::kF10) || scan == key::kHome || scan == key::kUp ||
           scan == key::kPgUp || scan == key::kLeft || scan == key::kRight || scan == key::kEnd ||
           scan == key::kDown || scan == key::kPgDn || scan == key::kIns || scan == key::kDel ||
           scan == key::kF11 || scan == key::kF12;
}

void CheckWellFormed(const Input& input) {
    if (input.kind == Input::Kind::kPaste) {
        // Characters only: no control byte of a paste may ever act.
        if (input.code.size() > 4096) std::abort();
        for (const char c : input.code) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte < 0x20 || byte == 0x7F) std::abort();
        }
        return;
    }
    if (input.kind == Input::Kind::kAlt) {
        // One printable byte, the key that came with Alt.
        if (input.code.size() != 1 || input.code[0] < 0x20 || input.code[0] > 0x7E) std::abort();
        return;
    }
    if (input.kind != Input::Kind::kKey) {
        if (!input.code.empty()) std::abort();
        return;
    }
    if (input.code.size() == 1) return;
    if (input.code.size() != 2 || input.code[0] != '\0' ||
        !KnownScan(static_cast<std::uint8_t>(input.code[1]))) {
        std::abort();
    }
}

void Raw(const std::uint8_t* data, std::size_t size, bool utf8) {
    KeyDecoder decoder({.utf8 = utf8});
    terminal::Millis now = 0;
    bool typing = false;
    for (std::size_t i = 0; i < size; ++i) {
        // A byte 0xFE is a pause of the next byte's length in milliseconds,
        // 0xFD and the next byte a read of that many bytes; 0xFC switches
        // between a line typed and none.
        if (data[i] == 0xFE && i + 1 < size) {
            now += data[++i] * 8;
            decoder.Expire(now);
        } else if (data[i] == 0xFD && i + 1 < size) {
            const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
            decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + i + 2), length),
                         now);
            i += 1 + length;
        } else if (data[i] == 0xFC) {
            typing = !typing;
            decoder.SetTyping(typing);
        } else {
            decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + i), 1), now);
        }
        while (const auto input = decoder.Take()) CheckWellFormed(*input);
    }
    decoder.Expire(now + 100000);
    while (const auto input = decoder.Take()) CheckWellFormed(*input);
}

// Reads the input a byte at a time; zeros once it runs out.
struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool More() const { return at < size; }
    std::uint8_t Next() { return at < size ? data[at++] : 0; }
    std::uint8_t In(std::uint8_t low, std::uint8_t high) {
        return static_cast<std::uint8_t>(low + Next() % (high - low + 1));
    }
};

// A sequence that is no key: the decoder must drop all of it.
std::string Junk(Source& in) {
    std::string s;
    switch (in.Next() % 5) {
        case 0: {  // CSI with a separator or private marker: modified keys, mouse, replies
            s = "\x1b[";
            const int length = in.Next() % 8;
            for (int i = 0; i < length; ++i) s += static_cast<char>(in.In(0x30, 0x3f));
            s += "<;"[in.Next() % 2];
            if (in.Next() % 2) s += static_cast<char>(in.In(0x20, 0x2f));
            s += static_cast<char>(in.In(0x40, 0x7e));
            break;
        }
        case 1: {  // a string: OSC, DCS, APC, PM, SOS, ended by BEL or ST; or 8-bit
            const bool raw = in.Next() % 3 == 0;
            if (raw) {
                s = "\x90\x9d\x9e\x9f\x98"[in.Next() % 5];
            } else {
                s = "\x1b";
                s += "]P_^X"[in.Next() % 5];
            }
            const int length = in.Next() % 16;
            for (int i = 0; i < length; ++i) {
                char c = static_cast<char>(in.Next());
                // Not BEL, ESC or the last byte of ST in UTF-8, which end it.
                if (c == 0x07 || c == 0x1b || c == '\x9c') c = 'x';
                s += c;
            }
            if (raw && in.Next() % 2) {
                s += '\x9c';
            } else {
                s += in.Next() % 2 ? "\x07" : "\x1b\\";
            }
            break;
        }
        case 2: {  // a raw 8-bit CSI, no UTF-8 at all: a reply dropped whole
            s = "\x9b";
            const int length = in.Next() % 6;
            for (int i = 0; i < length; ++i) s += static_cast<char>(in.In(0x30, 0x3f));
            s += ';';  // as a reply has, and no key form
            s += static_cast<char>(in.In(0x40, 0x7e));
            break;
        }
        case 3: {  // SS3 with a modifier
            s = "\x1bO";
            s += static_cast<char>(in.In(0x30, 0x39));
            s += static_cast<char>(in.In(0x40, 0x7e));
            break;
        }
        default:  // a byte that is no character (but those that begin a C1 sequence)
            s = static_cast<char>(in.In(0x80, 0xbf));
            if (std::string_view("\x8f\x90\x98\x9b\x9d\x9e\x9f").find(s[0]) !=
                std::string_view::npos) {
                s[0] = '\x80';
            }
            break;
    }
    return s;
}

void Mixed(Source& in) {
    KeyDecoder decoder({});
    std::string stream, expected;
    while (in.More()) {
        const std::uint8_t what = in.Next();
        if (what % 2) {
            char c = static_cast<char>(in.In(0x20, 0x7e));
            // Esc and a printable byte are two keys, unless that byte
            // begins a sequence.
            if (what % 4 == 3) {
                if (std::string_view("[O]P_^X").find(c) != std::string_view::npos) c = 'r';
                stream += '\x1b';
                expected += '\x1b';
            }
            stream += c;
            expected += c;
        } else {
            stream += Junk(in);
        }
    }
    // Fed in pieces, all within the Esc wait.
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t piece = 1 + (at * 7) % 5;
        decoder.Feed(std::string_view(stream).substr(at, piece), 0);
        at += piece;
    }
    decoder.Expire(100000);
    std::string got;
    while (const auto input = decoder.Take()) {
        // Esc and a key in one read come as the key with Alt: the two keys.
        if (input->kind == Input::Kind::kAlt) got += '\x1b';
        if ((input->kind != Input::Kind::kKey && input->kind != Input::Kind::kAlt) ||
            input->code.size() != 1) {
            std::abort();
        }
        got += input->code;
    }
    if (got != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    switch (data[0] % 3) {
        case 0:
            Raw(data + 1, size - 1, true);
            break;
        case 1:
            Raw(data + 1, size - 1, false);
            break;
        default: {
            Source in{data + 1, size - 1};
            Mixed(in);
            break;
        }
    }
    return 0;
}
