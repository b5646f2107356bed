// The few marks of a sparse grey image's four planes.
//
// Light strokes on black (an inverted page of 16 greys that holds only a
// page number, an icon's small glyph) are 0 in every plane over the
// background: the top plane holds the strokes, the planes below their soft
// edges, at the same place. Too few pixels change for the views of
// tell_depth (the boundaries run through black on both sides, a few dozen
// edges line up by chance as well as in place, the merged levels step a
// few times) or for the Gray code's rule (a stroke from black to white
// in a pixel or two is no one-level step), so the depth was left untold
// and guessed a page four times as tall. As a page, such a string is four
// quarters each with the same few marks at the same place, which a page
// has only where its layout repeats with a period of exactly a quarter of
// its height, and then with more than a few marks.
//
// So where the depth is untold and every quarter's set pixels lie within
// an eighth of its lines and an eighth of the width, the four boxes
// overlapping, the guess is the four planes; it stays a guess (unsure).
// Over the 24 development sets, of the 1158 images whose lines are a
// multiple of four, at their true size (a temporary trace, not kept), the
// only untold one whose four quarters' marks meet this is a grey inverted
// man page 3001 x 3883 whose ink is its page number (every quarter's box
// within the same 33 lines and 15 columns); no bi-level page reaches it
// (see docs/probe.md, "Depth: the same few marks in every quarter").
#include "Abic_Probe_Marks.h"

#include <algorithm>

namespace abic_probe_marks {

quarter_marks::quarter_marks(int32_t width, int64_t height) : width_(width), height_(height) {}

bool quarter_marks::wants(int64_t row) const
{
    if (height_ <= 0 || row < 0 || row >= 4 * height_)
        return false;
    return !quarter_[row / height_].spread;
}

void quarter_marks::note(int64_t row, int32_t first, int32_t last)
{
    if (!wants(row))
        return;
    box &b = quarter_[row / height_];
    const int64_t line = row % height_;
    if (!b.any) {
        b.any = true;
        b.top = b.bottom = line;
        b.left = first;
        b.right = last;
    } else {
        b.bottom = line;  // lines come in order
        b.left = std::min(b.left, first);
        b.right = std::max(b.right, last);
    }
    if (8 * (b.bottom - b.top + 1) > height_ || 8 * (int64_t{b.right} - b.left + 1) > width_)
        b.spread = true;
}

bool quarter_marks::same_few_marks() const
{
    int64_t top = 0, bottom = height_, left = 0, right = width_;  // the boxes' overlap
    for (const box &b : quarter_) {
        if (!b.any || b.spread)
            return false;
        top = std::max(top, b.top);
        bottom = std::min(bottom, b.bottom);
        left = std::max<int64_t>(left, b.left);
        right = std::min<int64_t>(right, b.right);
    }
    return top <= bottom && left <= right;
}

}  // namespace abic_probe_marks
