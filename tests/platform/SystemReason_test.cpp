// The system's reasons for a failed call read the same under every locale, in
// Russian the CP1251 logs hold, whatever the C library says in that language.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "TurkishLocale.h"
#include "platform/CodePage.h"
#include "platform/SystemReason.h"
#include "platform/Text.h"

// The C library keeps the search path of a locale found through LOCPATH (the
// locales the tests make in the build folder) for the rest of the process,
// which LeakSanitizer takes for a leak of the test program.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

const char* const kUnknownForm = "системная ошибка ";

const testutil::LocaleInfo kC{"C", "", "", ""};

// Every error number the C library defines, with its text under C (which is
// not "Unknown error <n>").
std::map<int, std::string> DefinedErrors() {
    testutil::CLocaleScope c(kC);
    std::map<int, std::string> errors;
    for (int e = 1; e < 1000; ++e)
        if (std::string text = std::strerror(e); text.rfind("Unknown error", 0) != 0) errors[e] = text;
    return errors;
}

bool HasCyrillic(const std::string& text) {
    for (const char32_t c : txt::DecodeUtf8(text))
        if (c >= 0x400 && c <= 0x4FF) return true;
    return false;
}

class SystemReasonUnder : public ::testing::TestWithParam<const char*> {};

TEST_P(SystemReasonUnder, EveryErrorIsSaidInRussianAsUnderC) {
    const std::map<int, std::string> errors = DefinedErrors();
    ASSERT_GE(errors.size(), 130u);  // Linux defines 133
    std::map<int, std::string> underC;
    {
        testutil::CLocaleScope c(kC);
        for (const auto& [e, text] : errors) underC[e] = sysreason::Text(e);
    }
    const std::string source = GetParam();
    const testutil::LocaleInfo info = source == "C" ? kC : testutil::Locale(source);
    if (!info.missing.empty()) GTEST_SKIP() << info.missing;
    ASSERT_TRUE(info.failed.empty()) << info.failed;
    testutil::CLocaleScope scope(info);
    ASSERT_TRUE(scope.On()) << "the process is not under " << info.name;
    size_t translated = 0;  // errors the C library says otherwise here than under C
    for (const auto& [e, cText] : errors) {
        const std::string reason = sysreason::Text(e);
        const std::string system = std::strerror(e);
        SCOPED_TRACE("error " + std::to_string(e) + " (" + system + ")");
        EXPECT_EQ(reason, underC[e]);
        EXPECT_TRUE(HasCyrillic(reason)) << reason;
        EXPECT_TRUE(cp::CanEncode(CodePage::Cp1251, reason)) << reason;
        EXPECT_EQ(reason.rfind(kUnknownForm, 0), std::string::npos) << reason;  // each defined error has its words
        EXPECT_EQ(reason.find(system), std::string::npos) << reason;
        if (system != cText) ++translated;
    }
    // Whether the C library speaks the locale's language here (its messages may not be installed).
    RecordProperty("translated", static_cast<int>(translated));
    // Another number has one fixed Russian form, never the C library's "Unknown error".
    for (const int e : {0, -1, 41, 58, 134, 1000, 123456}) {
        EXPECT_EQ(sysreason::Text(e), kUnknownForm + std::to_string(e));
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, SystemReasonUnder, ::testing::Values("C", "tr_TR", "de_DE"),
                         [](const auto& info) { return std::string(info.param); });

// The reasons the programs' messages already quote keep their words.
TEST(SystemReason, TheReasonsOfDisksAndFilesKeepTheirWords) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "нет такого файла или папки"},
        {EACCES, "нет доступа"},
        {EPERM, "нет доступа"},
        {ENOSPC, "нет места на диске"},
        {EDQUOT, "нет места на диске"},
        {EROFS, "диск только для чтения"},
        {EIO, "ошибка ввода-вывода на диске"},
        {ESTALE, "сетевой диск больше не узнаёт этот файл или папку"},
        {EBUSY, "устройство или ресурс занят"},
        {EWOULDBLOCK, "ресурс временно недоступен"},
        {ENAMETOOLONG, "слишком длинное имя файла"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(sysreason::Text(error), text) << error;
}

}  // namespace
