// Internal to the probe: whether the stretch a width decodes after an
// early end signature is more of its image or bytes after it (see
// Abic_Probe_Finish.cpp).
#ifndef KOVA_ABIC_PROBE_FINISH_H
#define KOVA_ABIC_PROBE_FINISH_H

#include <cstdint>

namespace abic_probe_finish {

// The pixels at the end of such a stretch that are weighed: the last this
// many (about six lines of a wide page, where 8192 is one or two).
constexpr int64_t stretch_window = 32768;

// Whether pixels [from, to) of a decoded ring (slot j & mask holds pixel j,
// lines `width` long, the two lines above `from` in it too), the last of a
// stretch after an early end signature, hold structure of their own: the
// window is full and a wider model than the coder's codes it in clearly
// fewer bits.
bool stretch_is_image(const uint8_t *ring, int64_t mask, int32_t width, int64_t from, int64_t to);

}  // namespace abic_probe_finish

#endif
