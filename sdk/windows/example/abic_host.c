/* A host of Kovafabiu.dll in plain C, built against the SDK alone. It codes
 * a bi-level page and a 4-bit grey image to ABIC and back, twice: with the
 * codec functions on rasters in memory, and with the filter entry points
 * fltSave and fltLoad on a file, as the toolkit's kernel calls them (the
 * stand-in kernel serves the module's file and memory requests). Each
 * image must come back pixel for pixel, and the file must hold the very
 * string the codec made.
 *
 *   abic_host [image.pbm|image.pgm...]
 *
 * The images are binary PBM (P4, 1 bit per pixel) or PGM files (P5, taken
 * at 4 bits per pixel) when some are named; else a bi-level page is made up
 * here. A made-up grey image follows either way. Build with MinGW:
 *   i686-w64-mingw32-gcc -std=c11 -O2 -Iinclude example/abic_host.c -Llib -lKovafabiu -o abic_host.exe
 * or with MSVC:
 *   cl /I include example\abic_host.c lib\Kovafabiu.lib
 * and run it with bin\Kovafabiu.dll and bin\Kovatkrnu.dll beside it or on
 * the PATH. Exit status 0 when every round trip holds. */
#include <Abic_Filter.h> /* fltLoad, fltSave and the kernel's records; includes Kova_ABIC.h */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The codec's line length: whole groups of `align` bytes. */
#define ALIGN 4

typedef struct image {
    int32_t width, height, bits; /* bits per pixel: 1 or 4 */
    int32_t stride;              /* bytes from one line to the next */
    uint8_t *pixels;             /* stride * height bytes, top line first */
} image;

static int32_t stride_of(int32_t width, int32_t bits)
{
    int64_t line_bits = (int64_t)width * bits;
    int64_t groups = (line_bits + 8 * ALIGN - 1) / (8 * ALIGN);
    return (int32_t)(groups * ALIGN);
}

/* Room for an image of that size, all pixels 0; 0 when it is too big. */
static int make_image(image *im, int32_t width, int32_t height, int32_t bits)
{
    if (width < 1 || height < 1 || width > 1 << 20 || height > 1 << 20)
        return 0;
    im->width = width;
    im->height = height;
    im->bits = bits;
    im->stride = stride_of(width, bits);
    if ((int64_t)im->stride * height > INT32_MAX)
        return 0;
    im->pixels = calloc((size_t)im->stride * (size_t)height, 1);
    return im->pixels != NULL;
}

/* The next number of a PBM header, past blanks and comments; -1 if none. */
static long header_number(FILE *f)
{
    int c = fgetc(f);
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            c = fgetc(f);
        if (c != '#')
            break;
        while (c != '\n' && c != EOF)
            c = fgetc(f);
    }
    if (c < '0' || c > '9')
        return -1;
    long n = 0;
    while (c >= '0' && c <= '9') {
        if (n > 10000000)
            return -1;
        n = n * 10 + (c - '0');
        c = fgetc(f);
    }
    /* One blank ends the number; after the height the raster begins. */
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
        return -1;
    return n;
}

/* Reads a binary PBM page (P4) or PGM image (P5, its grey levels brought
 * down to 16); prints why and returns 0 when it cannot. */
static int read_netpbm(const char *path, image *im)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "%s: cannot open\n", path);
        return 0;
    }
    int ok = 0, kind = 0;
    long width = 0, height = 0, maxval = 1;
    if (fgetc(f) != 'P' || ((kind = fgetc(f)) != '4' && kind != '5'))
        fprintf(stderr, "%s: neither a binary PBM (P4) nor PGM (P5) file\n", path);
    else if ((width = header_number(f)) < 1 || (height = header_number(f)) < 1 ||
             (kind == '5' && ((maxval = header_number(f)) < 1 || maxval > 255)))
        fprintf(stderr, "%s: bad header\n", path);
    else if (!make_image(im, (int32_t)width, (int32_t)height, kind == '4' ? 1 : 4))
        fprintf(stderr, "%s: %ldx%ld is more than this host takes\n", path, width, height);
    else {
        ok = 1;
        for (int32_t y = 0; y < im->height && ok; ++y) {
            uint8_t *line = im->pixels + (size_t)y * im->stride;
            if (kind == '4') {
                size_t bytes = ((size_t)width + 7) / 8;
                ok = fread(line, 1, bytes, f) == bytes;
                continue;
            }
            for (int32_t x = 0; x < im->width && ok; ++x) {
                int c = fgetc(f);
                ok = c != EOF && c <= maxval;
                uint8_t v = (uint8_t)(c * 16 / (maxval + 1));
                line[x / 2] |= (uint8_t)(x % 2 ? v : v << 4);
            }
        }
        if (!ok) {
            fprintf(stderr, "%s: the raster is cut short or out of range\n", path);
            free(im->pixels);
        }
    }
    fclose(f);
    return ok;
}

/* A made-up page: bars, a checkerboard and noise, so that the coder meets
 * runs, edges and texture. */
static int made_up_page(image *im)
{
    if (!make_image(im, 1728, 1100, 1))
        return 0;
    uint32_t state = 12345;
    for (int32_t y = 0; y < im->height; ++y)
        for (int32_t x = 0; x < im->width; ++x) {
            int black;
            if (y < 300)
                black = (x / 40) % 3 == 0;
            else if (y < 700)
                black = ((x / 8) + (y / 8)) % 2;
            else {
                state = state * 1103515245u + 12345u;
                black = (state >> 16) % 7 == 0;
            }
            if (black)
                im->pixels[(size_t)y * im->stride + x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
    return 1;
}

/* A made-up grey image of 4-bit pixels, the even column in the high nibble:
 * a ramp with a ripple, at an odd width so the last byte is half used. */
static int made_up_grey(image *im)
{
    if (!make_image(im, 301, 157, 4))
        return 0;
    for (int32_t y = 0; y < im->height; ++y)
        for (int32_t x = 0; x < im->width; ++x) {
            uint8_t v = (uint8_t)(((x * 16) / im->width + (y / 9) % 3) & 15);
            im->pixels[(size_t)y * im->stride + x / 2] |= (uint8_t)(x % 2 ? v : v << 4);
        }
    return 1;
}

/* The first line on which the pixels differ, or -1 when none does. Bits
 * past the last pixel of a line are not compared. */
static int32_t first_difference(const image *im, const uint8_t *other)
{
    int32_t line_bits = im->width * im->bits;
    int32_t whole = line_bits / 8, rest = line_bits % 8;
    uint8_t last_mask = (uint8_t)(0xFF00 >> rest);
    for (int32_t y = 0; y < im->height; ++y) {
        const uint8_t *a = im->pixels + (size_t)y * im->stride;
        const uint8_t *b = other + (size_t)y * im->stride;
        if (memcmp(a, b, (size_t)whole) != 0 || (rest && ((a[whole] ^ b[whole]) & last_mask)))
            return y;
    }
    return -1;
}

/* Blocks from the codec are locked global memory, owned by the caller. */
static void release(uint8_t *block)
{
    if (block) {
        HGLOBAL h = GlobalHandle(block);
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

/* fltLoad hands over the lines one at a time, top line first. */
typedef struct line_gatherer {
    const image *im;
    uint8_t *pixels; /* stride * height bytes */
    int32_t lines_seen;
    int out_of_order;
} line_gatherer;

static int32_t KERNEL_CALL gather_line(file_info *file, bitmap_info *bitmap, uint8_t *row,
                                       int32_t row_flags, int32_t line_index,
                                       int32_t line_count, void *user_data)
{
    line_gatherer *g = user_data;
    (void)file;
    (void)row_flags;
    if (line_index != g->lines_seen || line_index >= g->im->height || line_count != 1 ||
        bitmap->bytes_per_line != g->im->stride) {
        g->out_of_order = 1;
        return 0; /* stops the load */
    }
    memcpy(g->pixels + (size_t)line_index * g->im->stride, row, (size_t)g->im->stride);
    g->lines_seen++;
    return 1;
}

/* fltSave fetches the lines from a row source that the host provides. */
typedef struct line_source {
    const image *im;
    row_source_info info;
    row_source_record record;
    uint8_t *line; /* one line, where the module reads it */
} line_source;

static int32_t KERNEL_CALL open_lines(bitmap_info *bitmap, row_source_info **info,
                                      int32_t bits_per_pixel, void **user_data,
                                      uint8_t **line_buffer, int32_t one, void *pass_through_1,
                                      void *pass_through_2, row_source_record **record)
{
    line_source *source = pass_through_1;
    (void)bitmap;
    (void)user_data;
    (void)one;
    (void)pass_through_2;
    if (bits_per_pixel != source->im->bits)
        return 0;
    *info = &source->info;
    *line_buffer = source->line;
    *record = &source->record;
    return 1;
}

static int32_t KERNEL_CALL get_line(bitmap_info *bitmap, row_source_info *info,
                                    uint8_t *line_buffer, int32_t line_index,
                                    int32_t line_count, void *user_data, void *pass_through_1,
                                    void *pass_through_2, row_source_record *record)
{
    line_source *source = pass_through_1;
    (void)bitmap;
    (void)info;
    (void)user_data;
    (void)pass_through_2;
    (void)record;
    if (line_index < 0 || line_index >= source->im->height || line_count != 1)
        return 0;
    memcpy(line_buffer, source->im->pixels + (size_t)line_index * source->im->stride,
           (size_t)source->im->stride);
    return 1;
}

static int32_t KERNEL_CALL close_lines(bitmap_info *bitmap, row_source_info **info,
                                       void **user_data, uint8_t **line_buffer,
                                       row_source_record **record)
{
    (void)bitmap;
    (void)user_data;
    *info = NULL;
    *line_buffer = NULL;
    *record = NULL;
    return 1;
}

/* Whether the file holds exactly the coded string. */
static int file_holds(const wchar_t *path, const uint8_t *coded, int32_t coded_size)
{
    FILE *f = _wfopen(path, L"rb");
    if (!f)
        return 0;
    int same = 1;
    for (int32_t i = 0; i < coded_size && same; ++i)
        same = fgetc(f) == coded[i];
    same = same && fgetc(f) == EOF;
    fclose(f);
    return same;
}

/* Saves the image with fltSave into a new temporary file, checks that the
 * file holds `coded`, loads it back with fltLoad and compares. */
static int filter_round_trip(const char *what, const image *im, const uint8_t *coded,
                             int32_t coded_size)
{
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"abc", 0, path)) {
        fprintf(stderr, "%s: no temporary file\n", what);
        return 0;
    }
    int ok = 0;
    int32_t rc;
    /* The requests are large and mostly the kernel's own; they start as
     * zeros, and the host fills in what the module reads. */
    save_request *save = calloc(1, sizeof *save);
    load_request *load = calloc(1, sizeof *load);
    line_source source;
    memset(&source, 0, sizeof source);
    source.im = im;
    source.line = malloc((size_t)im->stride);
    line_gatherer gatherer = {im, calloc((size_t)im->stride * (size_t)im->height, 1), 0, 0};
    if (!save || !load || !source.line || !gatherer.pixels) {
        fprintf(stderr, "%s: out of memory\n", what);
        goto done;
    }

    /* The lines are in the file's sense (a set bit is black), so the row
     * source says that 0 is the bright value and nothing is turned round. */
    source.info.width = im->width;
    source.info.height = im->height;
    source.info.bytes_per_line = im->stride;
    source.record.zero_brightness = 255;
    bitmap_info bitmap = {0};
    bitmap.width = im->width;
    bitmap.height = im->height;
    bitmap.bits_per_pixel = im->bits;
    bitmap.bytes_per_line = im->stride;
    save_options save_opts = {0};
    save->file_name = path;
    save->bitmap = &bitmap;
    save->bits_per_pixel = im->bits;
    save->pass_through_1 = &source;
    save->open_rows = open_lines;
    save->get_row = get_line;
    save->close_rows = close_lines;
    save_request_set_options(save, &save_opts);
    if ((rc = fltSave(save)) != RC_OK) {
        fprintf(stderr, "%s: fltSave: %s (%ld)\n", what, kova_result_name(rc), (long)rc);
        goto done;
    }
    if (!file_holds(path, coded, coded_size)) {
        fprintf(stderr, "%s: fltSave wrote other bytes than Kova_EncodeABIC made\n", what);
        goto done;
    }

    bitmap_info loaded = {0};
    loaded.width = im->width;
    loaded.height = im->height;
    loaded.bits_per_pixel = im->bits;
    loaded.bytes_per_line = im->stride;
    file_info file = {0};
    file.format_id = KERNEL_FORMAT_ABIC_1;
    load_options load_opts = {0};
    load->file_name = path;
    load->bitmap = &loaded;
    load->on_row = gather_line;
    load->user_data = &gatherer;
    load->file = &file;
    load->options = &load_opts;
    rc = fltLoad(load);
    if (rc != RC_OK || gatherer.out_of_order || gatherer.lines_seen != im->height) {
        fprintf(stderr, "%s: fltLoad: %s (%ld), %ld lines\n", what, kova_result_name(rc),
                (long)rc, (long)gatherer.lines_seen);
        goto done;
    }
    int32_t differs = first_difference(im, gatherer.pixels);
    if (differs >= 0)
        fprintf(stderr, "%s: line %ld differs after fltSave and fltLoad\n", what, (long)differs);
    else {
        printf("%s: fltSave and fltLoad, %ld colours: the same again\n", what,
               (long)loaded.colours_used);
        ok = 1;
    }
done:
    DeleteFileW(path);
    free(gatherer.pixels);
    free(source.line);
    free(load);
    free(save);
    return ok;
}

static int round_trip(const char *what, const image *im)
{
    int32_t bilevel = im->bits == 1;
    uint8_t *coded = NULL, *decoded = NULL;
    int32_t coded_size = 0;
    int32_t rc = Kova_EncodeABIC(im->pixels, ALIGN, im->width, im->height, &coded,
                                 &coded_size, bilevel);
    if (rc != RC_OK) {
        fprintf(stderr, "%s: Kova_EncodeABIC: %s\n", what, kova_result_name(rc));
        return 0;
    }
    rc = Kova_DecodeABIC(coded, coded_size, &decoded, ALIGN, im->width, im->height, bilevel);
    if (rc != RC_OK) {
        fprintf(stderr, "%s: Kova_DecodeABIC: %s\n", what, kova_result_name(rc));
        release(coded);
        return 0;
    }
    int32_t differs = first_difference(im, decoded);
    if (differs >= 0)
        fprintf(stderr, "%s: line %ld differs after the round trip\n", what, (long)differs);
    else
        printf("%s: %ldx%ld, %ld bit%s per pixel: %ld bytes coded, decoded the same\n", what,
               (long)im->width, (long)im->height, (long)im->bits, im->bits == 1 ? "" : "s",
               (long)coded_size);
    int ok = differs < 0 && filter_round_trip(what, im, coded, coded_size);
    release(decoded);
    release(coded);
    return ok;
}

int main(int argc, char **argv)
{
    int ok = 1;
    image im;
    if (argc == 1) {
        if (!made_up_page(&im)) {
            fprintf(stderr, "out of memory\n");
            return 1;
        }
        ok = round_trip("made-up page", &im);
        free(im.pixels);
    }
    for (int i = 1; i < argc; ++i) {
        if (!read_netpbm(argv[i], &im)) {
            ok = 0;
            continue;
        }
        ok = round_trip(argv[i], &im) && ok;
        free(im.pixels);
    }
    if (!made_up_grey(&im)) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    ok = round_trip("made-up grey image", &im) && ok;
    free(im.pixels);
    return ok ? 0 : 1;
}
