// The compiled half of the Python package: the codec and the size probe
// behind numpy arrays, with the GIL released while they run.
//
// The coder, the codec, the probe and the stand-ins for Windows global memory
// and the toolkit kernel are compiled into this one extension (see setup.py),
// so an installed package needs no other library of ours. Everything here
// works on its arguments and on the calling thread only; the codec keeps no
// state between calls, so every function is safe from many threads at once.
//
// The Python side (kovafabiu/_codec.py) checks the arguments' types and
// values and turns result codes into exceptions; this file checks again what
// the C calls depend on, so that no call from Python can reach them with a
// size they would misread.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Abic_Probe.h"
#include "Kova_ABIC.h"
#include "Kova_Global_Memory_Control.h"
#include "Kova_Kernel_Control.h"

#include <climits>
#if defined(__x86_64__) || defined(__i386__)
#  include <immintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace py = pybind11;

#ifndef KOVA_VERSION
#  error "KOVA_VERSION must come from the build (setup.py reads it from CMakeLists.txt)"
#endif

// Set when the decoder of this thread read past the end of its string since
// the flag was last cleared: the coder, built with KOVA_QCODER_EXHAUSTED_HOOK,
// calls the hook below instead of printing the module's message.
static thread_local bool string_ran_short = false;

extern "C" void kova_python_string_exhausted(void) { string_ran_short = true; }

namespace {

constexpr int64_t module_byte_limit = INT32_MAX;
// As the abic tool: a gigapixel bounds what a mistyped size can make us
// allocate (a 600 dpi A0 page is about half of it).
constexpr int64_t max_pixels = int64_t{1} << 30;

int64_t packed_stride(int64_t width, int depth) { return (width * depth + 7) / 8; }

// Throws ValueError when the codec cannot take an image of this size, in
// words that name the limit. `capped`: also refuse more than max_pixels, for
// a decode, whose result array the size alone makes us allocate.
void check_size(int64_t width, int64_t height, int depth, bool capped)
{
    if (depth != 1 && depth != 4)
        throw py::value_error("depth must be 1 or 4, not " + std::to_string(depth));
    if (width < 1 || height < 1)
        throw py::value_error("width and height must be at least 1, not " +
                              std::to_string(width) + "x" + std::to_string(height));
    if (width > module_byte_limit || height > module_byte_limit ||
        packed_stride(width, depth) * height > module_byte_limit ||
        (depth == 4 && 4 * height > module_byte_limit))
        throw py::value_error("the image " + std::to_string(width) + "x" +
                              std::to_string(height) +
                              " is too large for the codec, whose buffers hold at most " +
                              std::to_string(module_byte_limit) + " bytes");
    if (capped && width * height > max_pixels)
        throw py::value_error("the image " + std::to_string(width) + "x" +
                              std::to_string(height) + " has more than " +
                              std::to_string(max_pixels) + " pixels");
}

// A contiguous byte view of any object with the buffer protocol, held for
// the view's lifetime (a bytearray cannot be resized meanwhile).
// Nothing is copied.
struct byte_view {
    Py_buffer view{};
    explicit byte_view(py::handle object)
    {
        if (PyObject_GetBuffer(object.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) {
            PyErr_Clear();
            throw py::type_error(std::string("data must be a contiguous bytes-like object, not ") +
                                 Py_TYPE(object.ptr())->tp_name);
        }
    }
    ~byte_view() { PyBuffer_Release(&view); }
    byte_view(const byte_view &) = delete;
    byte_view &operator=(const byte_view &) = delete;

    const uint8_t *data() const { return static_cast<const uint8_t *>(view.buf); }
    int32_t length() const
    {
        if (view.len > module_byte_limit)
            throw py::value_error("data of " + std::to_string(view.len) +
                                  " bytes is longer than the codec reads (at most " +
                                  std::to_string(module_byte_limit) + ")");
        return static_cast<int32_t>(view.len);
    }
};

void release_block(uint8_t *block)
{
    if (!block)
        return;
    HGLOBAL handle = GlobalHandle(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

// One packed byte of bi-level pixels -> eight bytes of 0/1, and one byte of
// two grey pixels -> two bytes, most significant first.
struct unpack_tables {
    uint8_t bits[256][8];
    uint8_t nibbles[256][2];
    unpack_tables()
    {
        for (int b = 0; b < 256; b++) {
            for (int i = 0; i < 8; i++)
                bits[b][i] = static_cast<uint8_t>((b >> (7 - i)) & 1);
            nibbles[b][0] = static_cast<uint8_t>(b >> 4);
            nibbles[b][1] = static_cast<uint8_t>(b & 0x0F);
        }
    }
};
const unpack_tables tables;

#if defined(__x86_64__) || defined(__i386__)
// The unpacking is bound by its stores; where the processor has AVX2, 32
// pixels go out in one store: four bytes spread over the 32 lanes (eight
// lanes each), each lane keeping its own bit. Returns how many whole bytes
// of the line it took.
__attribute__((target("avx2"))) int64_t unpack_bits_avx2(const uint8_t *line, int64_t whole,
                                                         uint8_t *row)
{
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                            2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(0x0102040810204080LL);
    const __m256i one = _mm256_set1_epi8(1);
    int64_t i = 0;
    for (; i + 4 <= whole; i += 4) {
        int32_t four;
        std::memcpy(&four, line + i, 4);
        const __m256i v = _mm256_shuffle_epi8(_mm256_set1_epi32(four), spread);
        const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(v, bit), bit);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + 8 * i), _mm256_and_si256(set, one));
    }
    return i;
}

const bool have_avx2 = __builtin_cpu_supports("avx2");
#endif

void unpack(const uint8_t *packed, int64_t width, int64_t height, int depth, uint8_t *out)
{
    const int64_t stride = packed_stride(width, depth);
    if (depth == 1) {
        const int64_t whole = width / 8;
        const int rest = static_cast<int>(width % 8);
        for (int64_t y = 0; y < height; y++) {
            const uint8_t *line = packed + y * stride;
            uint8_t *row = out + y * width;
            int64_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
            if (have_avx2)
                i = unpack_bits_avx2(line, whole, row);
#endif
            for (; i < whole; i++)
                std::memcpy(row + 8 * i, tables.bits[line[i]], 8);
            if (rest)
                std::memcpy(row + 8 * whole, tables.bits[line[whole]], rest);
        }
    } else {
        const int64_t whole = width / 2;
        for (int64_t y = 0; y < height; y++) {
            const uint8_t *line = packed + y * stride;
            uint8_t *row = out + y * width;
            for (int64_t i = 0; i < whole; i++)
                std::memcpy(row + 2 * i, tables.nibbles[line[i]], 2);
            if (width % 2)
                row[width - 1] = tables.nibbles[line[whole]][0];
        }
    }
}

// Packs (height, width) values 0/1 or 0..15, rows `row_step` bytes apart,
// into the codec's layout at align 1. The values were checked by the caller.
void pack(const uint8_t *pixels, int64_t row_step, int64_t width, int64_t height, int depth,
          uint8_t *out)
{
    const int64_t stride = packed_stride(width, depth);
    for (int64_t y = 0; y < height; y++) {
        const uint8_t *row = pixels + y * row_step;
        uint8_t *line = out + y * stride;
        if (depth == 1) {
            int64_t x = 0;
            for (int64_t i = 0; i < width / 8; i++, x += 8)
                line[i] = static_cast<uint8_t>(
                    (row[x] & 1) << 7 | (row[x + 1] & 1) << 6 | (row[x + 2] & 1) << 5 |
                    (row[x + 3] & 1) << 4 | (row[x + 4] & 1) << 3 | (row[x + 5] & 1) << 2 |
                    (row[x + 6] & 1) << 1 | (row[x + 7] & 1));
            if (x < width) {
                uint8_t b = 0;
                for (int i = 0; x < width; x++, i++)
                    b |= static_cast<uint8_t>((row[x] & 1) << (7 - i));
                line[width / 8] = b;
            }
        } else {
            for (int64_t x = 0; x + 1 < width; x += 2)
                line[x / 2] = static_cast<uint8_t>((row[x] & 0x0F) << 4 | (row[x + 1] & 0x0F));
            if (width % 2)
                line[width / 2] = static_cast<uint8_t>((row[width - 1] & 0x0F) << 4);
        }
    }
}

// encode: `pixels` is a 2-D uint8 array whose values were checked; its rows
// may lie any distance apart, but its pixels are adjacent in a row.
// Returns (bytes or None, result code).
py::tuple encode(py::array_t<uint8_t, 0> pixels, int depth)
{
    if (pixels.ndim() != 2)
        throw py::value_error("the image must be 2-D");
    const int64_t height = pixels.shape(0), width = pixels.shape(1);
    check_size(width, height, depth, false);
    if (pixels.strides(1) != 1)
        throw py::value_error("the image's pixels must be adjacent within a row");
    const int64_t row_step = pixels.strides(0);
    const uint8_t *source = pixels.data();
    const int64_t stride = packed_stride(width, depth);

    uint8_t *coded = nullptr;
    int32_t coded_size = 0;
    int32_t rc;
    {
        py::gil_scoped_release unlocked;
        auto *raster = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(stride * height)));
        if (!raster) {
            rc = RC_NO_MEMORY;
        } else {
            pack(source, row_step, width, height, depth, raster);
            rc = Kova_EncodeABIC(raster, 1, static_cast<int32_t>(width),
                                 static_cast<int32_t>(height), &coded, &coded_size,
                                 depth == 1 ? 1 : 0);
            std::free(raster);
        }
    }
    if (rc != RC_OK) {
        release_block(coded);
        return py::make_tuple(py::none(), rc);
    }
    py::bytes result;
    try {
        result = py::bytes(reinterpret_cast<const char *>(coded), coded_size);
    } catch (...) {
        release_block(coded);
        throw;
    }
    release_block(coded);
    return py::make_tuple(result, rc);
}

// decode: returns (array or None, result code, whether the string ran short).
// The result array is the one allocation on the Python side: the codec
// decodes into its own packed block (an eighth of the array at depth 1), and
// that block is unpacked into the array once.
py::tuple decode(py::handle data, int64_t width, int64_t height, int depth)
{
    check_size(width, height, depth, true);
    byte_view bytes(data);
    const int32_t length = bytes.length();
    py::array_t<uint8_t> image({height, width});
    uint8_t *out = image.mutable_data();
    int32_t rc;
    bool short_string;
    {
        py::gil_scoped_release unlocked;
        string_ran_short = false;
        uint8_t *raster = nullptr;
        rc = Kova_DecodeABIC(bytes.data(), length, &raster, 1, static_cast<int32_t>(width),
                             static_cast<int32_t>(height), depth == 1 ? 1 : 0);
        short_string = string_ran_short;
        if (rc == RC_OK)
            unpack(raster, width, height, depth, out);
        release_block(raster);
    }
    if (rc != RC_OK)
        return py::make_tuple(py::none(), rc, short_string);
    return py::make_tuple(image, rc, short_string);
}

py::tuple size_tuple(const abic_probe_size &s)
{
    return py::make_tuple(s.width, s.height, s.depth, s.end_signature != 0, s.pixels_per_byte);
}

// probe: (status, best, runner-up or None, confidence, runner_up_close,
// depth_known, trailing_bytes), the sizes as (width, height, depth,
// end_signature, pixels_per_byte).
py::tuple probe(py::handle data, int32_t max_width)
{
    byte_view bytes(data);
    const int32_t length = bytes.length();
    if (max_width < 0 || max_width > ABIC_PROBE_MAX_WIDTH)
        throw py::value_error("max_width must be 0 (any) or at most " +
                              std::to_string(ABIC_PROBE_MAX_WIDTH));
    abic_probe_result r{};
    int32_t status;
    {
        py::gil_scoped_release unlocked;
        status = abic_probe(bytes.data(), length, max_width, &r);
    }
    if (status != ABIC_PROBE_CONFIDENT && status != ABIC_PROBE_UNSURE &&
        status != ABIC_PROBE_NOTHING)
        return py::make_tuple(status, py::none(), py::none(), 0.0, false, false, 0);
    py::object runner = r.runner_up.width > 0 ? py::object(size_tuple(r.runner_up)) : py::none();
    return py::make_tuple(status, size_tuple(r.best), runner, r.confidence,
                          r.runner_up_close != 0, r.depth_known != 0, r.trailing_bytes);
}

py::object result_name(int32_t rc)
{
    const char *name = kova_result_name(rc);
    return name ? py::object(py::str(name)) : py::object(py::none());
}

}  // namespace

PYBIND11_MODULE(_kovafabiu, m)
{
    m.doc() = "The codec and the size probe, compiled in; use the kovafabiu package instead.";
    m.attr("__version__") = KOVA_VERSION;
    m.attr("RC_OK") = RC_OK;
    m.attr("PROBE_CONFIDENT") = ABIC_PROBE_CONFIDENT;
    m.attr("PROBE_UNSURE") = ABIC_PROBE_UNSURE;
    m.attr("PROBE_NOTHING") = ABIC_PROBE_NOTHING;
    m.attr("PROBE_MAX_WIDTH") = ABIC_PROBE_MAX_WIDTH;
    m.def("encode", &encode, py::arg("pixels").noconvert(), py::arg("depth"));
    m.def("decode", &decode, py::arg("data"), py::arg("width"), py::arg("height"),
          py::arg("depth"));
    m.def("probe", &probe, py::arg("data"), py::arg("max_width") = 0);
    m.def("result_name", &result_name, py::arg("rc"));
    // For the test suite: make the nth global block from now fail, and count
    // the blocks of global and kernel memory still live (0 between calls).
    m.def("_fail_global_allocation", [](long nth) { global_memory_fail_at(nth); });
    m.def("_live_blocks",
          [] { return global_memory_live_blocks() + kernel_control_live_blocks(); });
    m.def("probe_status_name", [](int32_t status) {
        const char *name = abic_probe_status_name(status);
        return std::string(name ? name : "unknown");
    });
}
