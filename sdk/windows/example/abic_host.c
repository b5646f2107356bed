/* A host of Kovafabiu.dll in plain C, built against the SDK alone: codes a
 * bi-level page and a 4-bit grey image to ABIC and back, and checks that
 * each comes back pixel for pixel.
 *
 *   abic_host [page.pbm]
 *
 * The page is a binary PBM file (P4) when one is named, else one made up
 * here. Build with MinGW:
 *   i686-w64-mingw32-gcc -std=c11 -O2 -Iinclude example/abic_host.c -Llib -lKovafabiu -o abic_host.exe
 * or with MSVC:
 *   cl /I include example\abic_host.c lib\Kovafabiu.lib
 * and run it with bin\Kovafabiu.dll and bin\Kovatkrnu.dll beside it or on
 * the PATH. Exit status 0 when both round trips hold. */
#include <Kova_ABIC.h>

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

/* Reads a binary PBM page; prints why and returns 0 when it cannot. */
static int read_pbm(const char *path, image *im)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "%s: cannot open\n", path);
        return 0;
    }
    int ok = 0;
    long width, height;
    if (fgetc(f) != 'P' || fgetc(f) != '4')
        fprintf(stderr, "%s: not a binary PBM file (P4)\n", path);
    else if ((width = header_number(f)) < 1 || (height = header_number(f)) < 1)
        fprintf(stderr, "%s: bad PBM header\n", path);
    else if (!make_image(im, (int32_t)width, (int32_t)height, 1))
        fprintf(stderr, "%s: %ldx%ld is more than this host takes\n", path, width, height);
    else {
        size_t line = ((size_t)width + 7) / 8;
        ok = 1;
        for (int32_t y = 0; y < im->height && ok; ++y)
            ok = fread(im->pixels + (size_t)y * im->stride, 1, line, f) == line;
        if (!ok) {
            fprintf(stderr, "%s: the raster is cut short\n", path);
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
    release(decoded);
    release(coded);
    return differs < 0;
}

int main(int argc, char **argv)
{
    if (argc > 2) {
        fprintf(stderr, "usage: %s [page.pbm]\n", argv[0]);
        return 2;
    }
    image page, grey;
    const char *page_name = argc == 2 ? argv[1] : "made-up page";
    if (!(argc == 2 ? read_pbm(argv[1], &page) : made_up_page(&page)))
        return 1;
    if (!made_up_grey(&grey)) {
        free(page.pixels);
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    int ok = round_trip(page_name, &page);
    ok = round_trip("made-up grey image", &grey) && ok;
    free(page.pixels);
    free(grey.pixels);
    return ok ? 0 : 1;
}
