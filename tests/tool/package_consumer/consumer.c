/* A small application built against the installed package: codes a page
 * with a frame and decodes it back through the public header alone. */
#include <Kova_ABIC.h>

#include <stdio.h>
#include <string.h>

enum { width = 64, height = 16, stride = 8 };  /* align 4: 4 × ceil(64 / 32) */

static void release(uint8_t *block)
{
    HGLOBAL handle = GlobalHandle(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

int main(void)
{
    uint8_t raster[stride * height];
    memset(raster, 0, sizeof raster);
    for (int y = 0; y < height; y++) {
        raster[y * stride] |= 0x80;
        raster[y * stride + stride - 1] |= 0x01;
        if (y == 0 || y == height - 1)
            memset(raster + y * stride, 0xFF, stride);
    }
    uint8_t *coded = 0;
    int32_t coded_size = 0;
    int32_t rc = Kova_EncodeABIC(raster, 4, width, height, &coded, &coded_size, 1);
    if (rc != RC_OK) {
        printf("encode: %s\n", kova_result_name(rc));
        return 1;
    }
    uint8_t *decoded = 0;
    rc = Kova_DecodeABIC(coded, coded_size, &decoded, 4, width, height, 1);
    release(coded);
    if (rc != RC_OK) {
        printf("decode: %s\n", kova_result_name(rc));
        return 1;
    }
    const int same = memcmp(decoded, raster, sizeof raster) == 0;
    release(decoded);
    printf("%s: %d coded bytes\n", same ? "round trip ok" : "round trip DIFFERS", (int)coded_size);
    return same ? 0 : 1;
}
