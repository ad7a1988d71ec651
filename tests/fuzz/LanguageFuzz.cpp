// Language files: any bytes, in any of the code pages the program can be set
// to, loaded as the current language and looked up.
//
// Input: one byte picks the ANSI code page, then the file's bytes.
#include "CodePage.h"
#include "FuzzSupport.h"
#include "Language.h"

namespace {
constexpr unsigned kCodePages[] = {65001, 936, 1252};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    platform::SetAnsiCodePage(kCodePages[in.u8() % 3]);
    const std::string file = in.rest();
    const QString path = fuzz::ScratchFile("language.lang", QByteArray(file.data(), qsizetype(file.size())));

    const LanguageTexts texts = ReadLanguageTexts(path);
    for (const auto& [key, text] : texts) {
        FW_FUZZ_CHECK(!key.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\n')));
        FW_FUZZ_CHECK(!key.contains(QLatin1Char('=')));
    }
    CLanguage* language = CLanguage::GetInstance();
    FW_FUZZ_CHECK(language && language->LoadLanguageFile(path, true));
    for (const auto& [key, text] : texts)
        FW_FUZZ_CHECK(CLanguage::GetText(key) == (text.isEmpty() ? key : text));
    CLanguage::Text("tx.Ok");
    return 0;
}
