// Internal to the probe: the few marks of a sparse size's four quarters,
// for sizes whose depth the other views leave untold (see
// Abic_Probe_Marks.cpp).
#ifndef KOVA_ABIC_PROBE_MARKS_H
#define KOVA_ABIC_PROBE_MARKS_H

#include <cstdint>

namespace abic_probe_marks {

// The box of each quarter's set pixels, for a size of 4 x `height` lines
// `width` pixels long decoded line by line, followed only while it stays
// small: once a quarter's marks spread over more than an eighth of its
// lines or of the width, the quarter is let go and nothing more is asked
// of its lines.
class quarter_marks {
public:
    quarter_marks(int32_t width, int64_t height);
    // Whether the set pixels of line `row` (0 to 4 x height) are still
    // wanted: only then need the caller find its first and last.
    bool wants(int64_t row) const;
    // Line `row` holds set pixels from column `first` to column `last`.
    void note(int64_t row, int32_t first, int32_t last);
    // Every quarter holds set pixels, all of them within one small box,
    // and the four quarters' boxes overlap: the few marks of light strokes
    // on black (each plane 0 over the background), where a page would need
    // the same marks at the same place of each of its quarters.
    bool same_few_marks() const;

private:
    struct box {
        bool any = false;
        bool spread = false;  // grew past the bounds: let go
        int64_t top = 0, bottom = 0;
        int32_t left = 0, right = 0;
    };
    int32_t width_;
    int64_t height_;
    box quarter_[4];
};

}  // namespace abic_probe_marks

#endif
