/*
 * Turns a line script, written as text or built in code, into a list of SimStep records. Parse
 * cuts comments from each line and splits the rest into blank-separated words. The first word
 * selects the step kind in ParseStep, and CStepWords checks required numbers, named options and
 * flags, keeping the reason for the first refusal. Parse stops at the first bad line, reports it
 * with its number, and leaves the output unchanged. The builder methods store the fields a to d
 * and text in the same way the parser does.
 */
#include "sim/LineScript.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Text.h"

namespace {

// Accepts an optional leading '-' followed by at least one digit, so "-" alone and "" are refused.
bool IsNumber(const std::string& w) {
    if (w.empty()) return false;
    size_t i = w[0] == '-' ? 1 : 0;
    if (i == w.size()) return false;
    for (; i < w.size(); ++i)
        if (w[i] < '0' || w[i] > '9') return false;
    return true;
}

// An empty word is refused, so every step that needs keys or digits gets at least one.
bool IsDigits(const std::string& w, const char* allowed) {
    if (w.empty()) return false;
    for (char c : w)
        if (!std::strchr(allowed, c)) return false;
    return true;
}

// The words of one step and the reason it is refused.
class CStepWords {
public:
    explicit CStepWords(std::vector<std::string> words) : m_words(std::move(words)) {}

    size_t Count() const { return m_words.size(); }
    const std::string& operator[](size_t i) const { return m_words[i]; }

    // A required number at position i.
    bool Number(size_t i, int& out, const char* what) {
        // An absent word and a word that is not a number both give the same "missing <what>"
        // reason.
        if (i >= m_words.size() || !IsNumber(m_words[i])) return Fail(std::string("missing ") + what);
        out = txt::Atoi(m_words[i]);
        return true;
    }
    // Options "name value" and flags from position `from` on.
    bool Options(size_t from, const std::vector<std::pair<const char*, int*>>& values,
                 const std::vector<std::pair<const char*, std::string*>>& texts,
                 const std::vector<std::pair<const char*, bool*>>& flags) {
        for (size_t i = from; i < m_words.size(); ++i) {
            const std::string& w = m_words[i];
            bool taken = false;
            for (auto& [name, out] : values)
                if (w == name) {
                    if (!Number(i + 1, *out, name)) return false;
                    ++i;
                    taken = true;
                }
            for (auto& [name, out] : texts)
                if (!taken && w == name) {
                    if (i + 1 >= m_words.size()) return Fail(std::string("missing ") + name);
                    *out = m_words[++i];
                    taken = true;
                }
            for (auto& [name, out] : flags)
                if (!taken && w == name) {
                    *out = true;
                    taken = true;
                }
            if (!taken) return Fail("unknown word \"" + w + "\"");
        }
        return true;
    }
    // Always returns false, so callers can write either return w.Fail(...) or cond || w.Fail(...).
    bool Fail(const std::string& why) {
        m_error = why;
        return false;
    }
    const std::string& Error() const { return m_error; }

private:
    std::vector<std::string> m_words;
    std::string m_error;
};

bool ParseStep(CStepWords& w, SimStep& s) {
    const std::string& k = w[0];
    if (k == "idle" || k == "offhook" || k == "noise" || k == "wait" || k == "break") {
        s.kind = k == "idle" ? SimStep::Idle
                 : k == "offhook" ? SimStep::OffHook
                 : k == "noise" ? SimStep::Noise
                 : k == "wait" ? SimStep::Wait
                               : SimStep::Break;
        // Each of these steps takes exactly one non-negative number, such as "wait 500".
        if (!w.Number(1, s.a, "value")) return false;
        if (s.a < 0) return w.Fail("negative value");
        return w.Count() == 2 || w.Fail("too many words");
    }
    if (k == "ring") {
        s.kind = SimStep::Ring;
        // Defaults are set before the options are read, so an option that is left out keeps them:
        // on 1000 ms, off 4000 ms, FSK delay 500 ms.
        s.b = 1000;
        s.c = 4000;
        s.d = 500;
        if (!w.Number(1, s.a, "ring count")) return false;
        if (s.a < 1) return w.Fail("ring count below 1");
        return w.Options(2, {{"on", &s.b}, {"off", &s.c}, {"fskdelay", &s.d}}, {{"fsk", &s.text}},
                         {{"mdmf", &s.multiple}, {"v23", &s.v23}});
    }
    if (k == "lift" || k == "hangup" || k == "repeat") {
        s.kind = k == "lift" ? SimStep::Lift : k == "hangup" ? SimStep::HangUp : SimStep::Repeat;
        return w.Count() == 1 || w.Fail("too many words");
    }
    if (k == "speak") {
        s.kind = SimStep::Speak;
        if (!w.Number(1, s.a, "length")) return false;
        return w.Count() == 2 || w.Fail("too many words");
    }
    if (k == "tone") {
        s.kind = SimStep::Tone;
        s.c = -10;
        if (!w.Number(1, s.a, "frequency") || !w.Number(2, s.b, "length")) return false;
        // The level is optional and defaults to -10.
        if (w.Count() > 3 && !w.Number(3, s.c, "level")) return false;
        return w.Count() <= 4 || w.Fail("too many words");
    }
    if (k == "dtmf") {
        s.kind = SimStep::Dtmf;
        s.b = 100;
        s.c = 100;
        if (w.Count() < 2 || !IsDigits(w[1], "0123456789*#ABCD")) return w.Fail("missing keys");
        s.text = w[1];
        // Only "on" and "off" may follow the keys; both default to 100 ms.
        return w.Options(2, {{"on", &s.b}, {"off", &s.c}}, {}, {});
    }
    if (k == "pulse") {
        s.kind = SimStep::Pulse;
        s.b = 60;
        s.c = 40;
        s.d = 800;
        if (w.Count() < 2 || !IsDigits(w[1], "0123456789")) return w.Fail("missing digits");
        s.text = w[1];
        // By default a pulse digit has a 60 ms break, a 40 ms make and an 800 ms pause after it.
        return w.Options(2, {{"break", &s.b}, {"make", &s.c}, {"pause", &s.d}}, {}, {});
    }
    if (k == "flash") {
        s.kind = SimStep::Flash;
        s.a = 300;
        if (w.Count() > 1 && !w.Number(1, s.a, "length")) return false;
        return w.Count() <= 2 || w.Fail("too many words");
    }
    if (k == "fsk" || k == "mf") {
        s.kind = k == "fsk" ? SimStep::Fsk : SimStep::Mf;
        if (w.Count() < 2 || !IsDigits(w[1], "0123456789")) return w.Fail("missing number");
        s.text = w[1];
        // An MF step takes no options, while an FSK step may add the mdmf and v23 flags.
        if (s.kind == SimStep::Mf) return w.Count() == 2 || w.Fail("too many words");
        return w.Options(2, {}, {}, {{"mdmf", &s.multiple}, {"v23", &s.v23}});
    }
    if (k == "mfanswer") {
        s.kind = SimStep::MfAnswer;
        s.a = 30;
        if (w.Count() < 2) return w.Fail("mfanswer takes a number or \"off\"");
        if (w[1] != "off" && !IsDigits(w[1], "0123456789")) return w.Fail("bad number");
        // The word "off" is stored as empty text; the default answer delay is 30.
        s.text = w[1] == "off" ? "" : w[1];
        return w.Options(2, {{"delay", &s.a}}, {}, {});
    }
    if (k == "waitrequest") {
        s.kind = SimStep::WaitRequest;
        s.a = 10000;
        if (w.Count() > 1 && !w.Number(1, s.a, "time")) return false;
        return w.Count() <= 2 || w.Fail("too many words");
    }
    if (k == "exchange") {
        s.kind = SimStep::Exchange;
        SimExchange& e = s.exchange;
        bool noDialTone = false, noCity = false;
        // Options start right after the keyword, and any setting not given keeps its SimExchange
        // default.
        if (!w.Options(1,
                       {{"dialtone", &e.dialToneHz}, {"pbxtone", &e.pbxToneHz}, {"ringon", &e.ringOnMs},
                        {"ringoff", &e.ringOffMs}, {"busyon", &e.busyOnMs}, {"busyoff", &e.busyOffMs}},
                       {{"pbx", &e.pbxPrefix}}, {{"nodialtone", &noDialTone}, {"nocity", &noCity}}))
            return false;
        // nodialtone is applied after the options, so it wins over any dialtone value on the same
        // line.
        if (noDialTone) e.dialToneHz = 0;
        e.cityDialTone = !noCity;
        if (!e.pbxPrefix.empty() && !IsDigits(e.pbxPrefix, "0123456789*#")) return w.Fail("bad prefix");
        return true;
    }
    if (k == "number" || k == "siren") {
        s.kind = SimStep::Number;
        SimParty& p = s.party;
        if (w.Count() < 2 || !IsDigits(w[1], "0123456789*#ABCD")) return w.Fail("missing number");
        s.text = w[1];
        if (k == "siren") {
            p.kind = SimParty::Siren;
            // The confirmation code starts as the party's default, so leaving it out keeps that
            // default, and "none" stores an empty code, which means no confirmation.
            std::string confirm = p.confirm;
            if (!w.Options(2, {{"rings", &p.rings}, {"delay", &p.delayMs}},
                           {{"challenge", &p.challenge}, {"confirm", &confirm}}, {}))
                return false;
            p.confirm = confirm == "none" ? "" : confirm;
            // The challenge must be exactly two keys, because SirenSymbol packs it into one byte.
            if (p.challenge.size() != 2 || !IsDigits(p.challenge, "0123456789*#ABCD")) return w.Fail("bad challenge");
            if (!p.confirm.empty() && !IsDigits(p.confirm, "0123456789*#ABCD")) return w.Fail("bad confirmation");
            return true;
        }
        bool busy = false, noAnswer = false, answer = false;
        if (!w.Options(2, {{"rings", &p.rings}, {"hangup", &p.hangUpMs}, {"keysafter", &p.keysAfterMs}},
                       {{"keys", &p.keys}},
                       {{"busy", &busy}, {"noanswer", &noAnswer}, {"answer", &answer},
                        {"aftermessage", &p.keysAfterMessage}}))
            return false;
        // The flags are added as integers, so any two of them are refused. With none of them set
        // the party answers.
        if (busy + noAnswer + answer > 1) return w.Fail("busy, noanswer and answer exclude each other");
        p.kind = busy ? SimParty::Busy : noAnswer ? SimParty::NoAnswer : SimParty::Answer;
        if (!p.keys.empty() && !IsDigits(p.keys, "0123456789*#ABCD")) return w.Fail("bad keys");
        return true;
    }
    return w.Fail("unknown step \"" + k + "\"");
}

}  // namespace

bool CLineScript::Parse(const std::string& text, CLineScript& out, std::string* error) {
    // The steps are built in a local script, and out is replaced only when every line has parsed.
    CLineScript script;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment-only lines are still counted, so the number in an error matches the
        // line in the text.
        ++number;
        const size_t hash = line.find('#');
        // "#" is a DTMF key too: a comment starts only at the beginning or after a blank.
        if (hash != std::string::npos && (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t'))
            line.erase(hash);
        std::vector<std::string> words;
        std::istringstream ws(line);
        for (std::string w; ws >> w;) words.push_back(w);
        if (words.empty()) continue;
        CStepWords w(words);
        SimStep step;
        if (!ParseStep(w, step)) {
            if (error) *error = txt::Format("line %d: %s", number, w.Error().c_str());
            return false;
        }
        script.steps.push_back(step);
    }
    out = std::move(script);
    return true;
}

bool CLineScript::LoadFile(const std::string& path, CLineScript& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::ostringstream ss;
    // The whole file is read into memory and then parsed exactly like text passed to Parse.
    ss << in.rdbuf();
    return Parse(ss.str(), out, error);
}

namespace {
// Fills the fields by position; each builder below uses a, b, c, d and text the same way the
// parser does for its kind.
SimStep MakeStep(SimStep::Kind kind, int a = 0, int b = 0, int c = 0, int d = 0, std::string text = {}) {
    SimStep s;
    s.kind = kind;
    s.a = a;
    s.b = b;
    s.c = c;
    s.d = d;
    s.text = std::move(text);
    return s;
}
}  // namespace

CLineScript& CLineScript::Add(SimStep step) {
    steps.push_back(std::move(step));
    return *this;
}

CLineScript& CLineScript::Voltages(int idle, int offHook) {
    // Adds two steps, the idle value first and then the off-hook value.
    Add(MakeStep(SimStep::Idle, idle));
    return Add(MakeStep(SimStep::OffHook, offHook));
}

CLineScript& CLineScript::Noise(int units) { return Add(MakeStep(SimStep::Noise, units)); }

CLineScript& CLineScript::Wait(int ms) { return Add(MakeStep(SimStep::Wait, ms)); }

CLineScript& CLineScript::Ring(int count, int onMs, int offMs) {
    // The FSK delay of 500 matches the parser's default for a ring step.
    return Add(MakeStep(SimStep::Ring, count, onMs, offMs, 500));
}

CLineScript& CLineScript::RingWithFsk(int count, const std::string& number, bool multiple, bool v23, int onMs,
                                      int offMs, int fskDelayMs) {
    SimStep s = MakeStep(SimStep::Ring, count, onMs, offMs, fskDelayMs, number);
    s.multiple = multiple;
    s.v23 = v23;
    return Add(s);
}

CLineScript& CLineScript::Lift() { return Add(MakeStep(SimStep::Lift)); }

CLineScript& CLineScript::HangUp() { return Add(MakeStep(SimStep::HangUp)); }

CLineScript& CLineScript::Speak(int ms) { return Add(MakeStep(SimStep::Speak, ms)); }

CLineScript& CLineScript::Tone(int hertz, int ms, int dbm0) { return Add(MakeStep(SimStep::Tone, hertz, ms, dbm0)); }

CLineScript& CLineScript::Dtmf(const std::string& keys, int onMs, int offMs) {
    return Add(MakeStep(SimStep::Dtmf, 0, onMs, offMs, 0, keys));
}

CLineScript& CLineScript::Pulse(const std::string& digits, int breakMs, int makeMs, int pauseMs) {
    return Add(MakeStep(SimStep::Pulse, 0, breakMs, makeMs, pauseMs, digits));
}

CLineScript& CLineScript::Flash(int ms) { return Add(MakeStep(SimStep::Flash, ms)); }

CLineScript& CLineScript::Break(int ms) { return Add(MakeStep(SimStep::Break, ms)); }

CLineScript& CLineScript::Fsk(const std::string& number, bool multiple, bool v23) {
    SimStep s = MakeStep(SimStep::Fsk, 0, 0, 0, 0, number);
    s.multiple = multiple;
    s.v23 = v23;
    return Add(s);
}

CLineScript& CLineScript::Mf(const std::string& number) { return Add(MakeStep(SimStep::Mf, 0, 0, 0, 0, number)); }

CLineScript& CLineScript::MfAnswer(const std::string& number, int delayMs) {
    // "off" becomes empty text, as it does in the parser.
    return Add(MakeStep(SimStep::MfAnswer, delayMs, 0, 0, 0, number == "off" ? "" : number));
}

CLineScript& CLineScript::WaitRequest(int timeoutMs) { return Add(MakeStep(SimStep::WaitRequest, timeoutMs)); }

CLineScript& CLineScript::Repeat() { return Add(MakeStep(SimStep::Repeat)); }

CLineScript& CLineScript::Exchange(const SimExchange& exchange) {
    SimStep s = MakeStep(SimStep::Exchange);
    s.exchange = exchange;
    return Add(s);
}

CLineScript& CLineScript::Number(const std::string& number, const SimParty& party) {
    SimStep s = MakeStep(SimStep::Number, 0, 0, 0, 0, number);
    s.party = party;
    return Add(s);
}
