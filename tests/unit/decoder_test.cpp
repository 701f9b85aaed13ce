// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "terminal/key_decoder.hpp"

namespace {

using console::key::Extended;
using console::key::FunctionKey;
using terminal::Input;
using terminal::KeyDecoder;
namespace key = console::key;

// What came out, as one string per key; "BREAK", "SUSPEND", "PASTE:text"
// and "ALT:key" for the others.
std::vector<std::string> Drain(KeyDecoder& decoder) {
    std::vector<std::string> keys;
    while (const auto input = decoder.Take()) {
        switch (input->kind) {
            case Input::Kind::kKey:
                keys.push_back(input->code);
                break;
            case Input::Kind::kBreak:
                keys.emplace_back("BREAK");
                break;
            case Input::Kind::kSuspend:
                keys.emplace_back("SUSPEND");
                break;
            case Input::Kind::kPaste:
                keys.push_back("PASTE:" + input->code);
                break;
            case Input::Kind::kAlt:
                keys.push_back("ALT:" + input->code);
                break;
        }
    }
    return keys;
}

// All bytes arrive at once; then enough time passes for every wait to end.
std::vector<std::string> Decode(const std::string& bytes, bool utf8 = true) {
    KeyDecoder decoder({.utf8 = utf8});
    decoder.Feed(bytes, 0);
    decoder.Expire(100000);
    return Drain(decoder);
}

std::string B(char c) {
    return std::string(1, c);
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
    bool utf8 = true;
};

class Sequences : public testing::TestWithParam<Case> {};

TEST_P(Sequences, DecodeToTheirKeysOrToNothing) {
    const Case& c = GetParam();
    EXPECT_EQ(Decode(c.bytes, c.utf8), c.keys);
}

const std::vector<std::string> kNothing;

INSTANTIATE_TEST_SUITE_P(
    Keys, Sequences,
    testing::Values(
        // xterm and its kin, normal and application cursor mode.
        Case{"XtermUp", "\x1b[A", {Extended(key::kUp)}},
        Case{"XtermAppDown", "\x1bOB", {Extended(key::kDown)}},
        Case{"XtermLeftRight", "\x1b[D\x1bOC", {Extended(key::kLeft), Extended(key::kRight)}},
        Case{"XtermHome", "\x1b[H", {Extended(key::kHome)}},
        Case{"XtermAppEnd", "\x1bOF", {Extended(key::kEnd)}},
        Case{"PageKeys", "\x1b[5~\x1b[6~", {Extended(key::kPgUp), Extended(key::kPgDn)}},
        Case{"InsDel", "\x1b[2~\x1b[3~", {Extended(key::kIns), Extended(key::kDel)}},
        Case{"XtermF1", "\x1bOP", {Extended(FunctionKey(1))}},
        Case{"F5F10F11F12",
             "\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
             {Extended(FunctionKey(5)), Extended(FunctionKey(10)), Extended(key::kF11),
              Extended(key::kF12)}},
        // tmux and screen: Home and End as ESC [ 1 ~ and ESC [ 4 ~; rxvt: 7 and 8.
        Case{"TmuxHomeEnd", "\x1b[1~\x1b[4~", {Extended(key::kHome), Extended(key::kEnd)}},
        Case{"RxvtHomeEnd", "\x1b[7~\x1b[8~", {Extended(key::kHome), Extended(key::kEnd)}},
        // The Linux console's F1-F5.
        Case{"LinuxF1F5", "\x1b[[A\x1b[[E", {Extended(FunctionKey(1)), Extended(FunctionKey(5))}},
        // Eight-bit CSI where the locale is not UTF-8, and in UTF-8 as U+009B.
        Case{"EightBitCsi",
             "\x9b"
             "A",
             {Extended(key::kUp)},
             false},
        Case{"C1CsiInUtf8",
             "\xc2\x9b"
             "B",
             {Extended(key::kDown)}},
        // The keypad in application mode.
        Case{"KeypadEnter", "\x1bOM", {B(key::kEnter)}},
        Case{"KeypadDigits",
             "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
             {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        Case{"KeypadSigns",
             "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX",
             {"*", "+", ",", "-", ".", "/", "="}},
        // Ordinary bytes.
        Case{"Letters", "mS", {"m", "S"}},
        Case{"Backspaces", "\x7f\x08", {B(key::kBackspace), B(key::kBackspace)}},
        // CR LF is one Enter, as some terminals send it; each alone is one.
        Case{"EnterEitherWay", "\r\r\n\n", {B(key::kEnter), B(key::kEnter), B(key::kEnter)}},
        Case{"CrLfAfterEsc", "\x1b\r\n", {B(key::kEscape), B(key::kEnter)}},
        Case{"Tab", "\t", {B(key::kTab)}},
        Case{"BreakAndSuspend", "\x03\x1a", {"BREAK", "SUSPEND"}},
        Case{"LoneEsc", "\x1b", {B(key::kEscape)}},
        // UTF-8 characters come out as their code page byte; the rest is no key.
        Case{"AccentedLetter", "\xc3\xa9", {"\x82"}},
        Case{"BoxCharacter", "\xe2\x95\x90", {"\xcd"}},
        Case{"NoCodePageByte", "\xe2\x82\xac", kNothing},
        Case{"CutOffCharacter",
             "\xc3"
             "a",
             {"a"}},
        Case{"StrayBytes", "\x80\xff\xc0\xf5", kNothing},
        Case{"FiftyOneLeadBytes", std::string(51, '\xc3'), kNothing},
        Case{"Latin1Letter", "\xe9", kNothing, false},
        // Sequences the program has no use for are dropped whole.
        Case{"ShiftF3", "\x1b[1;2R", kNothing}, Case{"ShiftF2F4", "\x1b[1;2Q\x1b[1;2S", kNothing},
        Case{"CtrlUp", "\x1b[1;5A", kNothing}, Case{"ModifiedTilde", "\x1b[5;3~", kNothing},
        Case{"SgrMouse", "\x1b[<0;10;5M\x1b[<0;10;5m", kNothing},
        Case{"X10Mouse", "\x1b[M !!", kNothing}, Case{"CursorReport", "\x1b[12;5R", kNothing},
        Case{"DeviceAttributes", "\x1b[?62;22c", kNothing},
        Case{"OscColourReplySt", "\x1b]11;rgb:0000/0000/aaaa\x1b\\", kNothing},
        Case{"OscColourReplyBel", "\x1b]10;rgb:ffff/ffff/ffff\x07", kNothing},
        Case{"DcsReply", "\x1bP1$r0m\x1b\\", kNothing},
        Case{"ApcPmSos", "\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\", kNothing},
        // ESC and a printable byte in one read is that key with Alt, as
        // terminals send Alt+key.
        Case{"AltLetter", "\x1bW", {"ALT:W"}},
        Case{"AltDigit",
             "\x1b"
             "3",
             {"ALT:3"}},
        Case{"AltThenKey", "\x1bsq", {"ALT:s", "q"}},
        // ESC ESC is Esc, then what the second ESC begins; ESC and a control
        // byte is Esc, then that key.
        Case{"EscEsc", "\x1b\x1b", {B(key::kEscape), B(key::kEscape)}},
        Case{"EscThenArrow", "\x1b\x1b[A", {B(key::kEscape), Extended(key::kUp)}},
        Case{"EscThenBreak", "\x1b\x03", {B(key::kEscape), "BREAK"}},
        Case{"EscThenEnter",
             "\x1b\r\x1b\n",
             {B(key::kEscape), B(key::kEnter), B(key::kEscape), B(key::kEnter)}},
        Case{"EscThenBackspaces",
             "\x1b\x7f\x1b\x08",
             {B(key::kEscape), B(key::kBackspace), B(key::kEscape), B(key::kBackspace)}},
        Case{"EscThenTab", "\x1b\t", {B(key::kEscape), B(key::kTab)}},
        Case{"EscThenAccented", "\x1b\xc3\xa9", {B(key::kEscape), "\x82"}},
        Case{"UnknownSs3", "\x1bOz", kNothing},
        // The 8-bit controls in UTF-8 act as their 7-bit forms; a raw 0x9B,
        // no UTF-8 at all, still begins a CSI dropped whole.
        Case{"C1StEndsAString", "\x1b]0;t\xc2\x9cq", {"q"}},
        Case{"C1DcsToC1St",
             "\xc2\x90"
             "1$r0m\xc2\x9c"
             "q",
             {"q"}},
        Case{"C1OscPmApc", "\xc2\x9dx\x07\xc2\x9ey\x07\xc2\x9fz\x07q", {"q"}},
        Case{"RawCsiByteInUtf8",
             "\x9b"
             "24;80Rq",
             {"q"}},
        Case{"RawCsiByteSpellingAKeyInUtf8",
             "\x9b"
             "Aq",
             {"q"}},
        // In UTF-8 no raw byte 0x80-0x9F begins a character: each is its C1
        // control, its string or SS3 dropped whole.
        Case{"RawDcsInUtf8",
             "\x90"
             "1$r0m\x9c"
             "q",
             {"q"}},
        Case{"RawOscColourReplyInUtf8",
             "\x9d"
             "11;rgb:0000/0000/aaaa\x9c\x9d"
             "0;t\x07q",
             {"q"}},
        Case{"RawPmApcInUtf8",
             "\x9e"
             "pm\x1b\\\x9f"
             "apc\x9cq",
             {"q"}},
        Case{"RawSs3InUtf8",
             "\x8f"
             "Sq",
             {"q"}},
        Case{"RawOtherC1InUtf8",
             "\x85"
             "q",
             {"q"}},
        Case{"RawStByteIn8Bit",
             "\x9d"
             "0;t\x9cq",
             {"q"},
             false},
        // Mouse reports in every coordinate mode: X10, UTF-8 (1005), SGR
        // (1006) and urxvt's (1015).
        Case{"Utf8Mouse", "\x1b[M \xc4\x80!q", {"q"}},
        Case{"Utf8MouseBothWide", "\x1b[M#\xc3\xbf\xc4\x81q", {"q"}},
        Case{"UrxvtMouse", "\x1b[32;100;5Mq", {"q"}}, Case{"FocusEvents", "\x1b[I\x1b[O", kNothing},
        // A key typed after a dropped sequence is itself again.
        Case{"KeyAfterSequence", "\x1b[1;2Rs\x1b]0;x\x07q", {"s", "q"}},
        // A paste is one input, its characters without its control bytes.
        Case{"Paste", "\x1b[200~ab\x1b[201~", {"PASTE:ab"}},
        Case{"PasteControlsNeverAct", "\x1b[200~q\r\x1b\x03\x7fx\n\x1b[201~", {"PASTE:qx"}},
        Case{"PasteInUtf8", "\x1b[200~\xc3\xa9\xe2\x82\xac\x1b[201~", {"PASTE:\x82"}},
        Case{"PasteHoldingAMarkerBegun", "\x1b[200~a\x1b[20b\x1b[201~", {"PASTE:a[20b"}},
        Case{"PasteThenKey", "\x1b[200~w\x1b[201~q", {"PASTE:w", "q"}},
        Case{"EmptyPaste", "\x1b[200~\x1b[201~", {"PASTE:"}},
        // A sequence cut by a control byte is dropped; the byte is read afresh.
        Case{"CsiCutByEnter", "\x1b[1;\r", {B(key::kEnter)}},
        Case{"StringCutByEsc", "\x1b]0;title\x1b[A", {Extended(key::kUp)}}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// Every row of the common forms is its key, whatever the terminal's own
// strings are.
TEST(Decoder, CommonFormsAreTheirKeys) {
    for (const terminal::KeyForm& form : terminal::CommonKeyForms()) {
        EXPECT_EQ(Decode(form.sequence), std::vector<std::string>{form.code})
            << form.sequence.substr(1);
    }
}

// Input as it comes in time: each chunk arrives at its time; quiet before
// it lets the decoder's timers run (as the terminal does when nothing is
// waiting), unless the chunk was already waiting in the terminal when it was
// read (read late, after a stop or on a loaded machine).
struct Chunk {
    std::string bytes;
    terminal::Millis at;
    bool waiting = false;
};

struct Timeline {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<std::string> keys;
    bool typing = false;  // a line is being typed
};

class Timing : public testing::TestWithParam<Timeline> {};

TEST_P(Timing, NoTimerButTheEscWaitMakesKeys) {
    KeyDecoder decoder({.escWait = 25, .sequenceWait = 10000});
    decoder.SetTyping(GetParam().typing);
    for (const Chunk& chunk : GetParam().chunks) {
        if (!chunk.waiting) decoder.Expire(chunk.at);
        decoder.Feed(chunk.bytes, chunk.at);
    }
    decoder.Expire(GetParam().chunks.back().at + 100000);
    EXPECT_EQ(Drain(decoder), GetParam().keys);
}

// Six thousand bytes of a clipboard reply at 4 KB/s, in reads of 40.
std::vector<Chunk> SlowClipboardReply() {
    std::vector<Chunk> chunks = {{"\x1b]52;c;", 0}};
    std::string body;
    while (body.size() < 6000) body += "c3cgdGhlbiBxswq";
    for (std::size_t at = 0; at < body.size(); at += 40) {
        chunks.push_back({body.substr(at, 40), static_cast<terminal::Millis>(at / 4)});
    }
    chunks.push_back({"\x1b\\q", 1600});
    return chunks;
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, Timing,
    testing::Values(
        Timeline{"PasteWithAGap",
                 {{"\x1b[200~Sort these: ", 0}, {"sw then q\x1b[201~", 2000}},
                 {"PASTE:Sort these: sw then q"}},
        Timeline{"PasteReadAcrossAStop",
                 {{"\x1b[200~ab", 0}, {"cd\x1b[201~q", 15000, true}},
                 {"PASTE:abcd", "q"}},
        Timeline{"PasteEndsAfterTenQuietSeconds",
                 {{"\x1b[200~abc", 0}, {"d", 9000}, {"q", 19001}},
                 {"PASTE:abcd", "q"}},
        Timeline{"PasteStillOpenJustBeforeThat",
                 {{"\x1b[200~abc", 0}, {"d", 9000}, {"q\x1b[201~", 9999}},
                 {"PASTE:abcdq"}},
        // An unended paste gives up ten seconds after it began, however
        // much is typed meanwhile: then keys act again.
        Timeline{"UnendedPasteWhileTyping",
                 {{"\x1b[200~abc", 0}, {"q", 3000}, {"q", 6000}, {"q", 9000}, {"q", 10001}},
                 {"PASTE:abcqqq", "q"}},
        Timeline{"SlowClipboardReply", SlowClipboardReply(), {"q"}},
        Timeline{"StringGivenUpAfterTenQuietSeconds", {{"\x1b]11;rgb:00", 0}, {"s", 10001}}, {"s"}},
        Timeline{"StringIntroducerAloneWasAnAltKey",
                 {{"\x1b]", 0}, {"q", 30}, {"\x1bP", 100}, {"w", 130}},
                 {"ALT:]", "q", "ALT:P", "w"}},
        Timeline{"EscThenKeyInTwoReads", {{"\x1b", 0}, {"w", 10}}, {B(key::kEscape), "w"}},
        Timeline{"StringIntroducerFollowedInTime", {{"\x1b]", 0}, {"0;t\x07q", 20}}, {"q"}},
        Timeline{
            "LoneEscIsEscOnceItsWaitHasPassed", {{"\x1b", 0}, {"q", 30}}, {B(key::kEscape), "q"}},
        // A reply split after its ESC by more than the Esc wait: its tail,
        // however late and in however many reads, never acts.
        Timeline{
            "LateCursorReport", {{"\x1b", 0}, {"[24;80R", 50}, {"q", 60}}, {B(key::kEscape), "q"}},
        Timeline{"LateColourReplyInPieces",
                 {{"\x1b", 0}, {"]", 50}, {"11;rgb:0000/0000/aaaa", 900}, {"\x1b\\s", 2000}},
                 {B(key::kEscape), "s"}},
        Timeline{"LateKittyFlagsAndDcs",
                 {{"\x1b", 0}, {"[?1u", 50}, {"\x1b", 60}, {"P1$r0m\x1b\\U", 100}},
                 {B(key::kEscape), B(key::kEscape), "U"}},
        Timeline{"LateSs3", {{"\x1b", 0}, {"O", 50}, {"R", 60}}, {B(key::kEscape)}},
        Timeline{"RawC1IntroducerThenAPause",
                 {{"\x9d", 0}, {"11;rgb:0000/0000/aaaa\x07", 50}, {"q", 60}},
                 {"q"}},
        Timeline{"EscWaitingAcrossAStopBeginsItsSequence",
                 {{"\x1b", 0}, {"[6~", 2000, true}},
                 {Extended(key::kPgDn)}},
        Timeline{"SequenceSplitAcrossReads",
                 {{"\x1b", 0}, {"[", 10}, {"1;2", 200}, {"R", 1600}, {"\x1b[", 1700}, {"6~", 1900}},
                 {Extended(key::kPgDn)}},
        Timeline{"CsiGivenUpAfterTenQuietSeconds", {{"\x1b[1;2", 0}, {"q", 10001}}, {"q"}},
        Timeline{"CsiTailAfterAPauseNeverActs", {{"\x1b[24;", 0}, {"80R", 1100}}, kNothing},
        Timeline{"CrThenLfLater", {{"\r", 0}, {"\n", 500}}, {B(key::kEnter)}},
        // While a line is typed, those bytes typed one by one after Esc are
        // typing; only a read holding the rest of a whole sequence is a tail.
        Timeline{"TypedAfterEscInALine",
                 {{"\x1b", 0}, {"[", 50}, {"A", 80}, {"]", 90}, {"x", 95}},
                 {B(key::kEscape), "[", "A", "]", "x"},
                 true},
        Timeline{"LateTailInALine",
                 {{"\x1b", 0}, {"[24;80R", 50}, {"\x1b", 60}, {"]11;rgb:00/00/aa\x07q", 100}},
                 {B(key::kEscape), B(key::kEscape), "q"},
                 true},
        Timeline{"UnendedStringInALineIsTyping",
                 {{"\x1b", 0}, {"]x", 50}},
                 {B(key::kEscape), "]", "x"},
                 true}),
    [](const testing::TestParamInfo<Timeline>& p) { return std::string(p.param.name); });

// A string or a CSI that does not end keeps a few KiB, not every byte, and
// never turns into a key however long it grows.
TEST(Decoder, UnendedSequencesHoldAFewKiB) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b]0;", "\x07"}, {"\x1bP", "\x1b\\"}, {"\x1b_", "\x1b\\"}, {"\x1b^", "\x07"},
        {"\x1bX", "\x07"},   {"\x9d", "\x9c"},    {"\x1b[", "A"},      {"\x1b[200~", "\x1b[201~"},
    };
    const std::string body(1 << 20, '1');
    for (const auto& [start, end] : cases) {
        KeyDecoder decoder({});
        decoder.Feed(start, 0);
        decoder.Feed(body, 0);
        EXPECT_LE(decoder.HeldBytes(), 8192u) << start.substr(1);
        decoder.Feed(end + "q", 0);
        const std::vector<std::string> keys = Drain(decoder);
        const bool paste = start == "\x1b[200~";
        EXPECT_EQ(keys.size(), paste ? 2u : 1u) << start.substr(1);
        EXPECT_EQ(keys.back(), "q") << start.substr(1);
        EXPECT_EQ(decoder.HeldBytes(), 0u) << start.substr(1);
    }
}

TEST(Decoder, TerminfoStringsComeFirst) {
    // A terminal whose F1 is ESC [ 11 ~ and whose keypad Enter is listed.
    KeyDecoder decoder({}, {{"\x1b[11~", Extended(FunctionKey(1))}, {"\x1bOM", B(key::kEnter)}});
    decoder.Feed("\x1b[11~\x1bOM", 0);
    EXPECT_EQ(Drain(decoder), (std::vector<std::string>{Extended(FunctionKey(1)), B(key::kEnter)}));
}

TEST(Decoder, EscapeAloneWaitsForItsWait) {
    KeyDecoder decoder({.escWait = 25});
    EXPECT_FALSE(decoder.Deadline());
    decoder.Feed("\x1b", 100);
    ASSERT_TRUE(decoder.Deadline());
    EXPECT_EQ(*decoder.Deadline(), 125);
    decoder.Expire(124);
    EXPECT_TRUE(Drain(decoder).empty());
    decoder.Expire(125);
    EXPECT_EQ(Drain(decoder), std::vector<std::string>{B(key::kEscape)});
    EXPECT_FALSE(decoder.Deadline());
}

}  // namespace
