// "Encode.ini", the calculator's resolution list: any bytes as the file, in
// any of the code pages the program can be set to, then the list's entries
// through the rate tables as the channel group dialog uses them.
//
// Input: one byte picks the ANSI code page, one the selected resolution id,
// then the file's bytes.
#include "BitrateTables.h"
#include "CodePage.h"
#include "EncodeResolutions.h"
#include "FuzzSupport.h"

using namespace capacity;

namespace {
constexpr unsigned kCodePages[] = {65001, 936, 1252};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    platform::SetAnsiCodePage(kCodePages[in.u8() % 3]);
    const int selected = static_cast<int8_t>(in.u8());
    const std::string file = in.rest();
    const QString path = fuzz::ScratchFile("Encode.ini", QByteArray(file.data(), qsizetype(file.size())));

    // The value alone, as the list parser sees it, and the whole file.
    const Resolutions direct = ParseResolutionList(file);
    const Resolutions loaded = LoadResolutions(path);
    for (const Resolutions* list : {&direct, &loaded}) {
        for (const auto& [id, name] : *list) FW_FUZZ_CHECK(name.size() <= 31);
        const int row = ResolveRateRow(selected, *list);
        FW_FUZZ_CHECK(row >= 0 && row < kResolutionRows);
        const RateTable pal = BuildPalRates(row);
        const RateTable ntsc = BuildNtscRates(row);
        for (int codec = -1; codec <= kCodecCount; ++codec) {
            CodecBitrate(pal.At(selected, selected), codec);
            CodecBitrate(ntsc.At(row, -selected), codec);
        }
        FrameRateAfterRefill(selected, row);
    }
    return 0;
}
