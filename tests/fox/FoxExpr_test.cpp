// The expression evaluator: every form the programs use in tag keys, FOR
// conditions and filters, and refusal (never a crash) of everything else.
#include <gtest/gtest.h>

#include "fox/FieldCodec.h"
#include "fox/FoxDate.h"
#include "fox/FoxDefs.h"
#include "fox/FoxExpr.h"
#include "platform/CodePage.h"
#include "TurkishLocale.h"

// The C library keeps the search path of a locale found through LOCPATH (the
// Turkish locale the tests make in the build folder) for the rest of the
// process, which LeakSanitizer takes for a leak of the test program.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

using fox::XVal;

// A record of a small table held in memory.
class CRecord : public fox::IExprContext {
public:
    // Parses the spec into field definitions and lays the fields out back to back from offset 1,
    // since byte 0 of the buffer is the deletion mark that Deleted() reads. For example, CHANNEL
    // (width 2) sits at 1–2, NUMBER (width 64) at 3–66, and TIMESTART starts at 67. A spec that
    // fails to parse is reported with its reason, but the constructor still goes on with whatever
    // specs it got.
    CRecord() {
        std::vector<fox::FieldSpec> specs;
        std::string why;
        EXPECT_TRUE(fox::ParseFieldSpec(
            "channel:N:2:0,number:C:64:0,timestart:T:8:0,dlit:N:5:0,speektype:N:2:0,noautodel:L:1:0,"
            "fam:C:30:0,sms_num:C:15:0,sms_send:L:1:0,ochered:N:2:0,lastupdate:T:8:0,spissel:L:1:0,no_opvdat:D:8:0",
            specs, why))
            << why;
        // Starts at 1 so that byte 0 stays free for the deletion mark; when the loop ends, off is
        // 1 plus the sum of all widths, which is the record length.
        uint32_t off = 1;
        for (const auto& s : specs) {
            fox::DbfField f;
            f.name = s.name;
            f.type = s.type;
            f.width = static_cast<uint32_t>(s.width);
            f.decimals = static_cast<uint8_t>(s.decimals);
            f.offset = off;
            off += f.width;
            fields.push_back(f);
        }
        // The buffer is first filled with spaces and then blanked field by field. A field the
        // fixture never sets keeps its blank form, which is why no_opvdat is EMPTY() and TTOC() of
        // it gives blanks.
        buf.assign(off, ' ');
        fox::BlankRecord(fields, buf.data(), buf.size());
    }
    // Finds the field by exact name match and encodes the value into its bytes in the buffer. The
    // fixture passes upper-case names, so these must match the names ParseFieldSpec stored. An
    // unknown name or a failed encode fails the test.
    void Set(const std::string& name, const XVal& v) {
        for (const auto& f : fields)
            if (f.name == name) {
                int code;
                std::string why;
                ASSERT_TRUE(fox::EncodeField(f, v, buf.data(), code, why)) << why;
                return;
            }
        FAIL() << name;
    }
    // Texts are converted to cp1251 because every expression here is compiled for that code page.
    // "Ёлкин" thus takes five single bytes and is padded to the 30-byte FAM width.
    void SetText(const std::string& name, const std::string& utf8) { Set(name, XVal::Str(cp::Utf8ToCp1251(utf8))); }
    // Called by the evaluator with the index of a field in the list given to Compile, which is
    // this same vector. Decoding here never fails, so the error outputs are left untouched.
    bool Field(int index, XVal& out, int&, std::string&) override {
        fox::DecodeField(fields[static_cast<size_t>(index)], buf.data(), out);
        return true;
    }
    // A '*' in byte 0 marks the record deleted; the conditions expect DELETED() to be false for
    // this record.
    bool Deleted() override { return buf[0] == '*'; }
    // A fixed number, so RECNO() = 7 is true in the conditions.
    long RecNo() override { return 7; }

    std::vector<fox::DbfField> fields;
    std::vector<uint8_t> buf;
};

// Builds the millisecond timestamps the fields hold: day number times milliseconds per day, plus
// the time of day. For 14:05:07 the time part is (50400 + 300 + 7) × 1000 = 50,707,000 ms.
int64_t At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return fox::JulianDay(y, mo, d) * fox::kMsPerDay + (h * 3600 + mi * 60 + s) * 1000LL;
}

// When Compile fails, returns a default value of type 'U' and passes the compile error code out.
// When Compile succeeds, reports code 0 and the evaluation must succeed.
XVal Eval(CRecord& r, const std::string& text, int* codeOut = nullptr) {
    fox::CExpr e;
    int code = 0;
    std::string why;
    XVal v;
    if (!e.Compile(text, r.fields, CodePage::Cp1251, code, why)) {
        if (codeOut) *codeOut = code;
        return v;  // type 'U'
    }
    EXPECT_TRUE(e.Evaluate(r, v, code, why)) << why;
    if (codeOut) *codeOut = 0;
    return v;
}

class FoxExprTest : public ::testing::Test {
protected:
    // Gives every field the tests read a known value. SMS_NUM has spaces on both sides so that
    // ALLTRIM has something to remove, and FAM begins with Ё to test case rules outside ASCII.
    void SetUp() override {
        rec.Set("CHANNEL", XVal::Num(5));
        rec.SetText("NUMBER", "89161234567");
        rec.Set("TIMESTART", XVal::Time('T', At(2025, 3, 9, 14, 5, 7)));
        rec.Set("DLIT", XVal::Num(125));
        rec.Set("SPEEKTYPE", XVal::Num(4));
        rec.Set("NOAUTODEL", XVal::Bool(false));
        rec.SetText("FAM", "Ёлкин");
        rec.SetText("SMS_NUM", "  79161234567 ");
        rec.Set("SMS_SEND", XVal::Bool(false));
        rec.Set("OCHERED", XVal::Num(2));
        rec.Set("LASTUPDATE", XVal::Time('T', At(2025, 2, 3, 8, 55, 32)));
        rec.Set("SPISSEL", XVal::Bool(true));
    }
    // Kept as members so the Turkish-locale test can rerun the same checks on the same record.
    void CheckConditionsOfThePrograms();
    void CheckKeysOfTheTags();
    CRecord rec;
};

void FoxExprTest::CheckConditionsOfThePrograms() {
    struct Case {
        const char* expr;
        bool want;
    } cases[] = {
        {"(CHANNEL!=0)", true},
        {"(CHANNEL=2 OR CHANNEL=5) AND (speektype = 4)", true},
        {"(CHANNEL=2 OR CHANNEL=3) AND (speektype = 4)", false},
        {"(BETWEEN(TIMESTART,{09.03.2025 00:00:00 },{09.03.2025 23:59:59 }))", true},
        {"(BETWEEN(TIMESTART,{10.03.2025 00:00:00 },{11.03.2025 23:59:59 }))", false},
        {"(BETWEEN((RIGHT(TTOC(TIMESTART), 8)),\"14:00:00\", \"15:00:00\"))", true},
        {"(RIGHT(TTOC(TIMESTART), 8) >= \"22:00:00\" OR RIGHT(TTOC(TIMESTART), 8) <= \"06:00:00\")", false},
        {"(LIKE(\"8916*\",ALLTRIM(Number)))", true},
        {"(LIKE(\"8916?23*7\",ALLTRIM(Number)))", true},
        {"(LIKE(\"7916*\",ALLTRIM(Number)))", false},
        {"('1234' $ Number)", true},
        {"('4321' $ Number)", false},
        {"(speektype = 1 OR speektype = 2)", false},
        {"(DLIT <= 125)", true},
        {"(DLIT >= 126)", false},
        {".NOT. noautodel", true},
        {"NOT(Spissel)", false},
        {"Spissel", true},
        {"ochered<8", true},
        {".NOT.EMPTY(ALLTRIM(sms_num)) AND sms_send#.T.", true},
        {".NOT.EMPTY(ALLTRIM(sms_num)) .AND. sms_send#.T.", true},
        {"EMPTY(no_opvdat)", true},
        {"!spissel", false},
        {"fam = \"Ёл\"", true},
        {"fam == \"Ёл\"", false},
        {"UPPER(fam) = \"ЁЛКИН\"", true},
        {"DELETED()", false},
        {"RECNO() = 7", true},
        {"IIF(channel > 3, .T., .F.)", true},
        {"TIMESTART > {^2025-03-09 14:05:06}", true},
    };
    // Every condition must compile, evaluate and give a logical. For example, fam = "Ёл" is true
    // because = accepts the shorter right side as a prefix, while == needs the whole padded field
    // to match and so is false.
    for (const Case& c : cases) {
        int code = -1;
        XVal v = Eval(rec, c.expr, &code);
        EXPECT_EQ(code, 0) << c.expr;
        EXPECT_EQ(v.type, 'L') << c.expr;
        EXPECT_EQ(v.b, c.want) << c.expr;
    }
}

void FoxExprTest::CheckKeysOfTheTags() {
    // "2" from STR(ochered,1) followed by the 14-digit key form of LASTUPDATE, 2025-02-03
    // 08:55:32.
    EXPECT_EQ(Eval(rec, "STR(ochered,1) + TTOC(lastupdate,1)").s, "220250203085532");
    EXPECT_EQ(Eval(rec, "TTOC(timestart)").s, "09.03.2025 14:05:07");
    EXPECT_EQ(Eval(rec, "TTOC(timestart, 2)").s, "14:05:07");
    EXPECT_EQ(Eval(rec, "DTOS(TTOD(timestart))").s, "20250309");
    EXPECT_EQ(cp::Cp1251ToUtf8(Eval(rec, "UPPER(fam)").s), "ЁЛКИН" + std::string(25, ' '));
    // With no width, STR pads to ten characters: seven spaces before 125.
    EXPECT_EQ(Eval(rec, "STR(dlit)").s, "       125");
    // A number too wide for the width comes out as stars, one per position.
    EXPECT_EQ(Eval(rec, "STR(dlit, 2)").s, "**");
    EXPECT_EQ(Eval(rec, "STR(-3.5, 6, 1)").s, "  -3.5");
    // When the decimals do not fit the width of 6, they are cut to fit: 1234.5678 becomes 1234.6
    // rather than stars.
    EXPECT_EQ(Eval(rec, "STR(1234.5678, 6, 2)").s, "1234.6");
    EXPECT_EQ(Eval(rec, "channel * 2 + 1").n, 11);
    EXPECT_EQ(Eval(rec, "ALLTRIM(sms_num)").s, "79161234567");
    EXPECT_EQ(Eval(rec, "SUBSTR(number, 2, 3)").s, "916");
    EXPECT_EQ(Eval(rec, "VAL('  42abc')").n, 42);
    // Adding 60 to a datetime adds seconds: 08:55:32 becomes 08:56:32.
    EXPECT_EQ(Eval(rec, "TTOC(lastupdate + 60, 1)").s, "20250203085632");
    EXPECT_EQ(Eval(rec, "TTOC(no_opvdat, 1)").s, std::string(14, ' '));  // an empty date keeps the key length
    // The default text form of an empty date keeps its separators and blanks out the digits.
    EXPECT_EQ(Eval(rec, "TTOC(no_opvdat)").s, "  .  .       :  :  ");
}

TEST_F(FoxExprTest, ConditionsOfTheProgramsEvaluate) { CheckConditionsOfThePrograms(); }

TEST_F(FoxExprTest, KeysOfTheTags) { CheckKeysOfTheTags(); }

// Under a Turkish locale the C library's toupper() leaves "i" as it is and
// numbers are written with a decimal comma: the names, keywords, keys and
// numbers of the expressions stay what they are under every other locale, and
// so do the case rules of the table's own code page for its texts.
TEST_F(FoxExprTest, NamesKeywordsKeysAndNumbersAreTheSameUnderATurkishLocale) {
    // The rest of this body runs under the Turkish locale that turkish holds, first replaying both
    // sets of checks above.
    LR_UNDER_TURKISH_LOCALE(turkish);
    CheckConditionsOfThePrograms();
    CheckKeysOfTheTags();
    struct Case {
        const char* expr;
        bool want;
    } cases[] = {
        {"dlit > 100 .and. .not. noautodel", true},
        {"Dlit = 125 and iif(spissel, .t., .f.)", true},
        {"between(dlit, 1, 200) .or. deleted()", true},
        {"min(dlit, 3) = 3 and recno() = 7", true},
        {"like('8916*', alltrim(number)) and 'i' $ 'xiy'", true},
        {"upper('i') == 'I' and lower('I') == 'i'", true},
        {"upper(fam) = 'ЁЛКИН' and lower('ЁЛКИН') == 'ёлкин'", true},
        {"val('1.5') = 1.5 and val('2,25') = 2.25 and 0.5 + .25 = 0.75", true},
        {"str(1.5, 4, 1) == ' 1.5' and str(-3.25, 6, 2) == ' -3.25'", true},
    };
    // The cases use lower-case names and keywords with "i" in them, and numbers with a point, so
    // they fail if case folding or number parsing follows the locale.
    for (const Case& c : cases) {
        int code = -1;
        XVal v = Eval(rec, c.expr, &code);
        EXPECT_EQ(code, 0) << c.expr;
        EXPECT_EQ(v.type, 'L') << c.expr;
        EXPECT_EQ(v.b, c.want) << c.expr;
    }
}

// Each expression must be refused at compile time with exactly the listed error code, so Eval
// returns a value of type 'U'.
TEST_F(FoxExprTest, EverythingUnknownIsRefusedWithAnError) {
    struct Case {
        const char* expr;
        int code;
    } cases[] = {
        {"", FOXERR_SYNTAX},
        {"channel +", FOXERR_SYNTAX},
        {"(channel = 1", FOXERR_SYNTAX},
        {"channel = 1)", FOXERR_SYNTAX},
        {"'abc", FOXERR_SYNTAX},
        {"{31.02.2025}", FOXERR_SYNTAX},
        {"&macro", FOXERR_SYNTAX},
        {"channel = 1; DELETE ALL", FOXERR_SYNTAX},
        {"RUN('rm -rf /')", FOXERR_UNKNOWN_NAME},
        {"EXECSCRIPT('x')", FOXERR_UNKNOWN_NAME},
        {"nosuchfield = 1", FOXERR_UNKNOWN_NAME},
        {"m.x = 1", FOXERR_SYNTAX},
        {".FOO.", FOXERR_UNKNOWN_NAME},
        {"channel = 'x'", FOXERR_TYPE},
        {"fam + 1", FOXERR_TYPE},
        {"noautodel < .T.", FOXERR_TYPE},
        {"NOT channel", FOXERR_TYPE},
        {"channel AND spissel", FOXERR_TYPE},
        {"UPPER(channel)", FOXERR_TYPE},
        {"STR(1,2,3,4)", FOXERR_SYNTAX},
        {"BETWEEN(channel, 'a', 'b')", FOXERR_TYPE},
        {"channel == 1 == 2", FOXERR_SYNTAX},
    };
    // code starts at 0, so an expression that compiles when it should not shows up as code 0
    // against the expected error.
    for (const Case& c : cases) {
        int code = 0;
        XVal v = Eval(rec, c.expr, &code);
        EXPECT_EQ(code, c.code) << c.expr;
        EXPECT_EQ(v.type, 'U') << c.expr;
    }
}

TEST_F(FoxExprTest, HostileInputNeverCrashes) {
    // Deep nesting is refused, not recursed into without end.
    std::string deep(100000, '(');
    int code = 0;
    Eval(rec, deep + "1" + std::string(100000, ')'), &code);
    EXPECT_NE(code, 0);
    // 3000 unary minus signs test the same depth limit on prefix operators.
    Eval(rec, std::string(3000, '-') + "1", &code);
    EXPECT_NE(code, 0);
    // Texts that would grow without bound are capped.
    XVal v = Eval(rec, "LEN(REPLICATE('x', 1000000000))");
    // The result is capped at 65535 characters instead of allocating a billion bytes.
    EXPECT_LE(v.n, 65535);
    v = Eval(rec, "LEN(SPACE(-5))");
    // A negative length gives an empty text.
    EXPECT_EQ(v.n, 0);
    v = Eval(rec, "SUBSTR(fam, 1000, 5)");
    // A start past the 30-byte field gives an empty text, not an out-of-range read.
    EXPECT_EQ(v.s, "");
    v = Eval(rec, "dlit / 0");
    // Division by zero yields 0 rather than an error or infinity.
    EXPECT_EQ(v.n, 0);
    // A pattern of many stars does not take exponential time.
    v = Eval(rec, "LIKE('*a*a*a*a*a*a*a*a*a*a*a*a*b', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')");
    EXPECT_EQ(v.type, 'L');
    EXPECT_FALSE(v.b);
}

// ParseDateTime accepts the key forms, dotted dates with optional time and two-digit years, and
// the caret literal form. An empty text or a blank date template succeeds with 0; an impossible
// day or hour fails.
TEST(FoxDateTest, ParsesTheTextsTheProgramsGive) {
    struct Case {
        const char* text;
        int64_t jms;
        bool ok;
    } cases[] = {
        {"20250309", At(2025, 3, 9), true},
        {"20250309140507", At(2025, 3, 9, 14, 5, 7), true},
        {"09.03.2025", At(2025, 3, 9), true},
        {"09.03.2025 14:05:07", At(2025, 3, 9, 14, 5, 7), true},
        {"9.3.25 14:05", At(2025, 3, 9, 14, 5), true},
        {"^2025-03-09 14:05:07", At(2025, 3, 9, 14, 5, 7), true},
        {"20250309 14:05:07", At(2025, 3, 9, 14, 5, 7), true},
        {"", 0, true},
        {"  .  .    ", 0, true},
        {"31.02.2025", 0, false},
        {"yesterday", 0, false},
        {"09.03.2025 25:00", 0, false},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a successful parse must really write the result.
        int64_t jms = -1;
        EXPECT_EQ(fox::ParseDateTime(c.text, jms), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(jms, c.jms) << c.text;
        }
    }
}

}  // namespace
