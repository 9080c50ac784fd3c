/*
 * Converts a `lines` record into a LineConfig one field at a time. Most values are copied and
 * texts are trimmed. A few become device units, frames, samples or bytes, with defaults for zero
 * or out-of-range input.
 */
#include "engine/lines/LineConfig.h"

#include <algorithm>

#include "platform/Text.h"

namespace {
constexpr double kVoltageScale = 1.241;
constexpr int kDefaultReleaseFrames = 96;   // 400 ms
constexpr int kMaxReleaseFrames = 360;      // 1.5 s
constexpr int kBytesPerSecond = 12000;      // the minimum counts 12000 bytes a second
constexpr int kSamplesPerMs = 12;
constexpr int kDefaultTone1Hz = 425;
constexpr int kDefaultTone2Hz = 345;

// The cast truncates toward zero: urab 30 gives 37.23, so 37, and uring 70 gives 86.
int Scaled(int value) { return static_cast<int>(value * kVoltageScale); }
}  // namespace

int ReleaseFramesOf(const std::string& timotboj) {
    // Integer division truncates: "500" gives 120 frames, "3" gives 0 and so the default 96, and
    // "2000" gives 480, capped at 360.
    const int frames = txt::Atoi(timotboj) * 240 / 1000;
    if (frames <= 0) return kDefaultReleaseFrames;
    return std::min(frames, kMaxReleaseFrames);
}

LineConfig MakeLineConfig(const LinesRecord& r) {
    LineConfig c;
    c.name = txt::Trim(r.name);
    c.type = r.type;
    c.noAutoDel = r.noautodel;
    // A negative mintime counts as 0, so the shortest kept recording is never under one second;
    // mintime 5 gives 72000 bytes.
    c.minBytes = std::max(r.mintime, 0) * kBytesPerSecond + kBytesPerSecond;

    c.urab = Scaled(r.urab);
    c.uring = Scaled(r.uring);
    c.umin = r.umin;
    c.releaseFrames = ReleaseFramesOf(r.timotboj);

    // Without aon there is no method; with it, aontype 0 or below picks MF and anything higher
    // picks FSK.
    c.callerId = !r.aon ? CallerIdMethod::None : r.aontype < 1 ? CallerIdMethod::Mf : CallerIdMethod::Fsk;
    c.aonCount = r.aoncnt;
    // For example, dlitaon 250 ms gives 3000 samples.
    c.mfRepeatSamples = r.dlitaon * kSamplesPerMs;

    c.detPulse = r.detpuls;
    c.detTone = r.dettone;
    c.levelEnable = r.actenable;
    c.levelVolume = r.actvolum;
    c.levelTime = r.acttime;

    c.autoAnswer = r.autoa_used;
    c.autoAnswerRings = r.autoa_ring;
    c.autoAnswerRecord = r.autoa_wrt;
    c.answerFile = txt::Trim(r.answ_path);
    c.answerTime = r.answ_time;

    c.hotLine = r.hot_enable;
    c.hotFile = txt::Trim(r.hot_path);
    c.hotMaxMinutes = r.hot_maxtim;
    // Both structures hold seven hot-line entries, so one index serves both sides.
    for (size_t i = 0; i < c.hotNumbers.size(); ++i) {
        c.hotNumbers[i] = txt::Trim(r.hot_num[i]);
        c.hotSymbols[i] = txt::Trim(r.hot_sym[i]);
    }
    c.hotDefault = txt::Trim(r.hot_defa);
    c.hotDialDefault = r.hot_endefa;
    c.hotBusyNumber = txt::Trim(r.hot_inplin);

    // Negative values become 0, just as large ones become 2.
    c.warning = std::clamp(r.antictc, 0, 2);
    c.greetingEnable = r.en_privet;
    c.greetingFile = txt::Trim(r.f_privet);

    c.notify = r.opovesh;
    c.noTrunk8 = r.net_8;
    c.toneDial = r.nabtone;
    c.localExchange = r.enmini;
    c.localPrefix = txt::Trim(r.mprefix);
    c.noPrefixFor8 = r.bez_mini_8;
    c.dialToneWait = r.gudoktime;
    // Zero means unset here, so a configured 0 Hz is never kept.
    c.tone1Hz = r.tonats != 0 ? r.tonats : kDefaultTone1Hz;
    c.tone2Hz = r.tonmini != 0 ? r.tonmini : kDefaultTone2Hz;
    c.wTimeout = r.w_timeout;

    c.sirenControl = r.sir_ctrl;
    c.sirenIdent = txt::Trim(r.sir_ident);
    c.sirenPhone = txt::Trim(r.sir_phone);
    for (size_t i = 0; i < c.sirenNumbers.size(); ++i) c.sirenNumbers[i] = txt::Atoi(r.sir_num[i]);
    return c;
}
