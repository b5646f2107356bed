// Arbitrary bytes probed for their size, with a width bound from the
// input (the first two bytes). The probe reads untrusted bytes through its own decoder and
// search: no crash, no read outside the string (it sits in a block of its
// own exact size), memory and work within their bounds (libFuzzer's
// -rss_limit_mb and -timeout catch the rest), nothing printed.
//
// "Never confident on bytes no image made": a fuzzer's mutations of a coded
// seed can make a string some image does code to, so the check is on what
// a confident answer claims: decoding at the size it names ends exactly on
// the string's end. That is checked here by decoding the named size again
// with abic_probe_decode and the codec's own decoder, and comparing.
#include "fuzz_input.h"

#include "Abic_Probe.h"
#include "Kova_ABIC.h"

#include <cstring>
#include <vector>

namespace {

constexpr int64_t fuzz_work = 2000000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_input in{data, size};
    // The width bound from the input, up to 2048: the search over every
    // width to 65535 is the same code over longer arrays, and at a second
    // an input under the sanitizers it would leave the fuzzer few runs.
    const int32_t max_width = static_cast<int32_t>(fuzz_take_range(&in, 1, 2048));
    const std::vector<uint8_t> coded(in.data, in.data + in.size);
    // A work bound of a few million decisions keeps an input to a few
    // milliseconds under the sanitizers; the search is the same code.
    abic_probe_result r;
    const int32_t status = abic_probe_bounded(coded.data(), static_cast<int32_t>(coded.size()),
                                              max_width, fuzz_work, &r);
    FUZZ_CHECK(status >= ABIC_PROBE_NOTHING && status <= ABIC_PROBE_CONFIDENT);
    if (status == ABIC_PROBE_NOTHING)
        return 0;
    FUZZ_CHECK(r.best.width >= 1 && r.best.width <= max_width);
    FUZZ_CHECK(r.best.depth == 1 || r.best.depth == 4);
    FUZZ_CHECK(r.confidence >= 0 && r.confidence <= 1);
    if (status != ABIC_PROBE_CONFIDENT)
        return 0;
    FUZZ_CHECK(r.best.end_signature);
    // A confident size is one the codec decodes the string at: the same
    // pixels as the probe's decoder, from the bytes before any tail.
    const int64_t rows = int64_t{r.best.height} * r.best.depth;
    const int64_t pixels = int64_t{r.best.width} * rows;
    if (pixels > (int64_t{1} << 22))
        return 0;  // too large to decode twice per input
    const int32_t used = static_cast<int32_t>(coded.size()) - r.trailing_bytes;
    FUZZ_CHECK(used > 0);
    std::vector<uint8_t> mine(static_cast<size_t>(pixels));
    FUZZ_CHECK(abic_probe_decode(coded.data(), used, r.best.width, static_cast<int32_t>(rows), mine.data()) == 0);
    uint8_t *raster = nullptr;
    FUZZ_CHECK(Kova_DecodeABIC(coded.data(), used, &raster, 1, r.best.width, r.best.height,
                               r.best.depth == 1 ? 1 : 0) == RC_OK);
    if (r.best.depth == 1) {
        const int64_t stride = (r.best.width + 7) / 8;
        for (int64_t y = 0; y < rows; y++)
            for (int64_t x = 0; x < r.best.width; x++)
                FUZZ_CHECK(((raster[y * stride + x / 8] >> (7 - x % 8)) & 1) == mine[static_cast<size_t>(y * r.best.width + x)]);
    }
    HGLOBAL h = GlobalHandle(raster);
    GlobalUnlock(h);
    GlobalFree(h);
    return 0;
}
