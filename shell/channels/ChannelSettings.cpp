/*
 * Describes each page of the channel's extra settings as a static table of controls, and moves
 * their values between a `lines` record and a map of texts keyed by field name. Load picks the
 * pages for the type, positions the table and reads each field by its kind. Set filters typed text
 * and Validate checks file names. Store converts each text back to its field only after its checks
 * pass and the record is locked. Set, Validate and Store all work on the pages and values of the
 * last Load.
 */
#include "shell/channels/ChannelSettings.h"

#include <cctype>

#include "platform/PathResolver.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblLines.h"

const char* const CChannelSettings::kNoRecord = "Ошибка номер записи не задан ????";
const char* const CChannelSettings::kBadFile =
    "Имя файла должно быть именем файла в папке сообщений (без диска, \"..\" и пустых частей): ";

namespace {

using K = ChannelKind;

// Each entry is {dialog id, label, `lines` field, kind, maxChars}. Ids repeat across pages (1044
// here and on the answering-machine page); this is harmless because values are kept by field name.
const ChannelPage kTlfAll{"CDlgTlfAll",
                          "Общие",
                          {{1114, "Трубка поднята", "urab", K::Digits, 2},
                           {1115, "Минимальное напряжение", "umin", K::Digits, 2},
                           {1044, "Напряжение вызова", "uring", K::Digits, 2},
                           {1116, "Определять пульсовой набор", "detpuls", K::Check},
                           {1117, "Определять тональный набор", "dettone", K::Check},
                           {1118, "Использовать для оповещения", "opovesh", K::Check},
                           {1045, "Время отбоя линии  (мс)", "timotboj", K::Digits, 4},
                           {1119, "Нет межгорода", "net_8", K::Check}}};

const ChannelPage kTlfGts{"CDlgTlfGts",
                          "АТС",
                          {{1038, "Разрешить тональный набор", "nabtone", K::Check},
                           {1099, "Ответ станции (Гц.)", "tonats", K::Digits, 3},
                           {1037, "Время ожидания ответа станции (*0.1 сек)", "gudoktime", K::Digits, 3}}};

const ChannelPage kTlfMiniAts{"CDlgTlfMiniAts",
                              "Мини Атс",
                              {{1041, "Используется Мини АТС", "enmini", K::Check},
                               {1039, "Ответ станции (Гц.)", "tonmini", K::Digits, 3},
                               {1107, "Время ожидания ответа станции (*0.1 сек)", "mgudoktim", K::Digits, 3},
                               {1102, "W-таймоут (*0.1 сек)", "w_timeout", K::Digits, 3},
                               {1106, "Префикс для выхода в город", "mprefix", K::Text, 5},
                               {1170, "\"8\" без префикса мини  АТС", "bez_mini_8", K::Check}}};

// A voice message's file name with its "..." (`chooseId`) and, when given,
// "Запись сообщения" (`recordId`); `typed`: it may also be typed.
ChannelControl MessageFile(int id, const char* label, const char* field, int chooseId, int recordId = 0,
                           bool typed = false) {
    // A name set only by the buttons is read-only unless `typed`; of the three uses below, only
    // the greeting file passes true.
    ChannelControl c{id, label, field, K::File};
    c.chooseId = chooseId;
    c.recordId = recordId;
    c.readOnly = !typed;
    return c;
}

// `controls` standing in the group `heading`.
std::vector<ChannelControl> InGroup(const char* heading, std::vector<ChannelControl> controls) {
    // `controls` is taken by value, so the caller's list is untouched; each copy gets the same
    // heading.
    for (ChannelControl& c : controls) c.group = heading;
    return controls;
}

std::vector<ChannelControl> Join(std::initializer_list<std::vector<ChannelControl>> parts) {
    std::vector<ChannelControl> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The standard entry is {0, label, field, Choice, maxChars 0, options, no enabling check,
// boundOptions 2}. Three options are shown, but only indices 0 and 1 are stored, so Load turns a
// stored 2 into "1".
const ChannelPage kTlfAon{"CDlgTlfAon",
                          "AOH",
                          {{1110, "Определять входящий номер", "aon", K::Check},
                           {0, "Стандарт", "aontype", K::Choice, 0, {"Российский АОН", "Call ID", "DTMF"}, nullptr, 2},
                           {1109, "Длит.  запроса(м.с)", "dlitaon", K::Digits, 3},
                           {1043, "Количество запросов", "aoncnt", K::Digits, 1}}};

const ChannelPage kTlfAutoansw{"CDlgTlfAutoansw",
                               "Автоответчик",
                               {{1007, "Использовать автоответчик", "autoa_used", K::Check},
                                MessageFile(1112, "Название файла", "answ_path", 1108, 1150),
                                {1111, "Максимальная продолжительность записи (сек.)", "answ_time", K::Digits, 3},
                                {1044, "Количество звонков", "autoa_ring", K::Digits, 2},
                                {1152, "Включить запись файла автоответа", "autoa_wrt", K::Check}}};

// The hot-line page joins three lists. Only the seven symbol and number pairs carry the group
// heading, and each number takes up to 25 characters after FilterNumber.
const ChannelPage kSetupHotLine{
    "CDlgSetupHotLine", "Горячая линия",
    Join({{{1124, "Использовать", "hot_enable", K::Check},
           {1122, "Максимальное время записи (мин)", "hot_maxtim", K::Digits, 2},
           MessageFile(1126, "Название файла ответа", "hot_path", 1108)},
          InGroup("Сценарий разбора входящего набора", {{1127, "Символ 1", "hot_sym0", K::Text, 1},
                                                        {1125, "Символ и номер 1", "hot_num0", K::Number, 25},
                                                        {1041, "Символ 2", "hot_sym1", K::Text, 1},
                                                        {1037, "Символ и номер 2", "hot_num1", K::Number, 25},
                                                        {1042, "Символ 3", "hot_sym2", K::Text, 1},
                                                        {1038, "Символ и номер 3", "hot_num2", K::Number, 25},
                                                        {1043, "Символ 4", "hot_sym3", K::Text, 1},
                                                        {1039, "Символ и номер 4", "hot_num3", K::Number, 25},
                                                        {1044, "Символ 5", "hot_sym4", K::Text, 1},
                                                        {1040, "Символ и номер 5", "hot_num4", K::Number, 25},
                                                        {1047, "Символ 6", "hot_sym5", K::Text, 1},
                                                        {1046, "Символ и номер 6", "hot_num5", K::Number, 25},
                                                        {1049, "Символ 7", "hot_sym6", K::Text, 1},
                                                        {1048, "Символ и номер 7", "hot_num6", K::Number, 25}}),
          {{1129, "Действие при отсутствии донабора", "hot_endefa", K::Check},
           {1045, "Номер при отсутствии донабора", "hot_defa", K::Number, 25},
           {1128, "Отбой входящего абонента при организации конференции", "hot_inplin", K::Number, 10}}})};

const ChannelPage kPreduprZapisi{"CDlgPreduprZapisi",
                                 "Предупреждение о записи",
                                 {{0,
                                   "Вид предупреждения о записи",
                                   "antictc",
                                   K::Choice,
                                   0,
                                   {"Отсутствует", "1400 Гц. каждые 15 секунд (ГОСТ 28384-89)",
                                    "Голосовое \"Разговор записывается!\""}},
                                  {1169, "Файл приветствия", "en_privet", K::Check},
                                  MessageFile(1168, "Файл", "f_privet", 1068, 0, true)}};

const ChannelPage kTlfSiren{"CDlgTlfSiren",
                            "Управление электросиреной",
                            {{1200, "Управление сиреной", "sir_ctrl", K::Check},
                             {1201, "Телефонный номер", "sir_phone", K::Text, 15},
                             {1187, "Ожидаемый идент", "sir_ident", K::Text, 10},
                             {1203, "Номер сирены 1", "sir_num1", K::Text, 5},
                             {1204, "Номер сирены 2", "sir_num2", K::Text, 5},
                             {1205, "Номер сирены 3", "sir_num3", K::Text, 5},
                             {1206, "Номер сирены 4", "sir_num4", K::Text, 5}}};

// This page is both the whole page list of types 5 and 7 and what LevelPage returns.
const ChannelPage kVoiceParam{"CDlgVoiceParam",
                              "Активация по уровню",
                              {{1030, "Включить активацию по уровню сигнала\n (иначе запись оператором)", "actenable",
                                K::Check},
                               {1027, "Уровень сигнала для активации  (мВ)", "actvolum", K::Digits, 4, {}, "actenable"},
                               {1028, "Время удержания канала в активном состоянии (сек.)", "acttime", K::Digits, 2, {},
                                "actenable"}}};

CFoxRecord FieldOf(CFoxTblLines& table, const char* name) { return CFoxRecord(&table, table.FieldNo(name)); }

}  // namespace

bool CChannelSettings::GoToLine(CFoxTblLines& table, int line) {
    return line >= 1 && table.EnsureOpen("ChannelSettings") && line <= table.RecCount() && table.Goto(line);
}

// Type 6 gets the first three telephone pages plus the siren page. Any type not listed, 0 and 8
// included, gets an empty list, so Load reads no field for it.
std::vector<const ChannelPage*> CChannelSettings::PagesFor(int type) {
    if (type >= 1 && type <= 4)
        return {&kTlfAll, &kTlfGts, &kTlfMiniAts, &kTlfAon, &kTlfAutoansw, &kSetupHotLine, &kPreduprZapisi};
    if (type == 6) return {&kTlfAll, &kTlfGts, &kTlfMiniAts, &kTlfSiren};
    if (type == 5 || type == 7) return {&kVoiceParam};
    return {};
}

const ChannelPage& CChannelSettings::LevelPage() { return kVoiceParam; }

// For example, the standard choice has 3 options and boundOptions 2, giving 2; a boundOptions of
// 0, or of 3 or more, gives all 3.
int CChannelSettings::BoundOptions(const ChannelControl& c) {
    const int all = static_cast<int>(c.options.size());
    return c.boundOptions > 0 && c.boundOptions < all ? c.boundOptions : all;
}

std::string CChannelSettings::CaptionFor(int type) {
    if (type == 5) return "Активация по уровню";
    if (type == 7) return "Настройки микрофонного входа";
    if (type == 8) return "Настройки BSK";
    return "Настройки канала";
}

// A leading 'N' switches to keeping only 'N' characters, so "N12N" becomes "NN". Otherwise digits
// and P, W, F, _ and # are kept in order, so "8-495 W12" becomes "8495W12".
std::string CChannelSettings::FilterNumber(const std::string& text) {
    std::string out;
    const bool n = !text.empty() && text[0] == 'N';
    for (char c : text) {
        if (n ? c == 'N' : (std::isdigit(static_cast<unsigned char>(c)) || c == 'P' || c == 'W' || c == 'F' ||
                            c == '_' || c == '#'))
            out += c;
    }
    return out;
}

// The scan stops at the first non-digit after trimming. The result is then cut to maxChars and
// passed through Atoi to drop leading zeros: " 0045x" with maxChars 3 gives "004", then "4", and
// "x12" gives "0".
std::string CChannelSettings::DigitsOf(const std::string& text, int maxChars) {
    std::string t = txt::Trim(text);
    std::string out;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        out += c;
    }
    if (maxChars > 0 && static_cast<int>(out.size()) > maxChars) out.resize(static_cast<size_t>(maxChars));
    return out.empty() ? "0" : std::to_string(txt::Atoi(out));
}

// A blank name means no file and passes. A leading slash or backslash, or a drive letter as in
// "C:x", fails at once. The rest is split at both separators, and every part must pass
// path::IsSafeName.
bool CChannelSettings::IsSafeFileName(const std::string& name) {
    const std::string t = txt::Trim(name);
    if (t.empty()) return true;  // no file
    if (t[0] == '/' || t[0] == '\\' || (t.size() > 1 && t[1] == ':')) return false;
    size_t start = 0;
    // The loop runs while start <= size, so the empty part after a trailing separator, as in "a/",
    // is still checked.
    while (start <= t.size()) {
        size_t end = t.find_first_of("/\\", start);
        if (end == std::string::npos) end = t.size();
        if (!path::IsSafeName(t.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

// The type and pages are set and old values cleared before the record is looked up, so after a
// false return Get gives empty text for every field.
bool CChannelSettings::Load(CFoxTblLines& table, int line, int type) {
    m_nType = type;
    m_pages = PagesFor(type);
    m_values.clear();
    if (!GoToLine(table, line)) return false;
    for (const ChannelPage* page : m_pages)
        for (const ChannelControl& c : page->controls) {
            CFoxRecord f = FieldOf(table, c.field);
            std::string v;
            switch (c.kind) {
            case K::Check: v = f.GetLng() != 0 ? "1" : "0"; break;
            case K::Choice: {
                const long n = f.GetLng();
                const long last = BoundOptions(c) - 1;
                // The stored index is clamped into the stored range: with 2 bound options, 5 loads
                // as "1" and -1 loads as "0".
                v = std::to_string(n < 0 ? 0 : n > last ? last : n);
                break;
            }
            default: v = txt::Trim(f.GetString()); break;
            }
            m_values[c.field] = v;
        }
    // A notification line shows "used for notification" as the opposite of its siren control.
    if (type == 6) m_values["opovesh"] = table.m_Sir_ctrl.GetLng() != 0 ? "0" : "1";
    return true;
}

// A field not on the loaded pages is ignored. Only Number controls are filtered; other kinds keep
// the text as typed until Store converts them.
void CChannelSettings::Set(const std::string& field, const std::string& text) {
    for (const ChannelPage* page : m_pages)
        for (const ChannelControl& c : page->controls)
            if (field == c.field) {
                m_values[field] = c.kind == K::Number ? FilterNumber(text) : text;
                return;
            }
}

std::string CChannelSettings::Get(const std::string& field) const {
    auto it = m_values.find(field);
    return it == m_values.end() ? std::string() : it->second;
}

// Only File controls are checked. The first unsafe name ends the check, and the reason is kBadFile
// followed by that name, trimmed.
bool CChannelSettings::Validate(std::string& why) const {
    for (const ChannelPage* page : m_pages)
        for (const ChannelControl& c : page->controls)
            if (c.kind == K::File && !IsSafeFileName(Get(c.field))) {
                why = kBadFile + txt::Trim(Get(c.field));
                return false;
            }
    return true;
}

// The checks run in order: view-only mode, then Validate (whose reason is kept as it set it), then
// positioning and locking. Any failure returns before a single field is assigned.
bool CChannelSettings::Store(CFoxTblLines& table, int line, std::string* why) const {
    std::string reason;
    if (g_ViewOnly) reason = "Доступно только для просмотра!";
    else if (!Validate(reason)) {
    } else if (!GoToLine(table, line) || !table.Edit(-1)) {
        reason = "Запись канала не может быть изменена";
    }
    if (!reason.empty()) {
        if (why) *why = reason;
        return false;
    }
    for (const ChannelPage* page : m_pages)
        for (const ChannelControl& c : page->controls) {
            CFoxRecord f = FieldOf(table, c.field);
            const std::string v = Get(c.field);
            switch (c.kind) {
            // Only the exact text "1" stores true; anything else stores false.
            case K::Check: f = v == "1"; break;
            case K::Choice: f = txt::Atoi(v); break;
            case K::Digits: {
                std::string digits = DigitsOf(v, c.maxChars);
                // Only the line-break time is range-checked: "100" or "2000" is stored as 400,
                // while "1500" stays.
                if (std::string(c.field) == "timotboj") {
                    const int ms = txt::Atoi(digits);
                    if (ms < 200 || ms > 1500) digits = "400";
                }
                // A character field ('C') receives the digit text; any other type receives its
                // numeric value.
                if (f.Type() == 'C')
                    f = digits;
                else
                    f = txt::Atoi(digits);
                break;
            }
            default: {
                std::string t = txt::Trim(v);
                // Text, Number and File values are trimmed and keep their first `width`
                // characters. For example, a 30-character hot-line number keeps its first 25; with
                // maxChars 0, the field's own width is the limit.
                const int width = c.maxChars > 0 ? c.maxChars : f.Width();
                f = txt::Left(t, width);
                break;
            }
            }
        }
    // A failed write gives its own reason, distinct from the positioning or lock failure above.
    if (!table.Write()) {
        if (why) *why = "Запись канала не может быть записана";
        return false;
    }
    return true;
}
