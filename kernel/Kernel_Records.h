/* The kernel's records as the filter sees them, and the callbacks the kernel
 * hands over in its requests. The records belong to the kernel: the filter
 * reads and writes only the named fields; the reserved bytes stand for the
 * kernel's own content.
 *
 * On a 32-bit build every named field sits at the offset beside it (checked
 * at the end of this file), which is what the kernel lays down. A 64-bit
 * build uses the same declarations with pointers at their natural width, so
 * the offsets only hold for 32 bits there. */
#ifndef KOVA_KERNEL_RECORDS_H
#define KOVA_KERNEL_RECORDS_H

#include "Kernel_Services.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Format ids by which the kernel knows an ABIC file. */
#define KERNEL_FORMAT_ABIC_1 185
#define KERNEL_FORMAT_ABIC_2 186

/* Row flags given to the row callback of a load. */
#define ROW_FLAGS_ALWAYS 3
#define ROW_FLAG_FIRST   4  /* the line of index 0 */
#define ROW_FLAG_LAST    8  /* the line of index height - 1 */

/* bitmap_info.line_order: lines are requested from the bottom line up. */
#define BITMAP_LINE_ORDER_BOTTOM_UP 4

/* load_options.flags: start_offset holds a start offset. */
#define LOAD_OPTION_START_OFFSET 0x400
/* save_options.flags: output_offset holds an output offset. */
#define SAVE_OPTION_OUTPUT_OFFSET 0x20000

/* A byte of row_source_record.zero_brightness below this means that the
 * delivered bi-level lines have 0 as the dark value. */
#define ROW_SOURCE_DARK_ZERO_BELOW 127

/* Colour values. */
#define KERNEL_COLOUR_WHITE 0x00FFFFFFu
#define KERNEL_COLOUR_BLACK 0x00000000u

/* Most colours a bitmap's palette holds. */
#define KERNEL_PALETTE_MAX 256

#ifdef __cplusplus
extern "C" {
#endif

/* The kernel's description of an image. */
typedef struct bitmap_info {
    int32_t reserved_00[3];
    int32_t width;            /* 0x00C: pixels per line */
    int32_t height;           /* 0x010: lines */
    int32_t bits_per_pixel;   /* 0x014 */
    int32_t bytes_per_line;   /* 0x018 */
    int32_t reserved_1c[3];
    int32_t colours_used;     /* 0x028: written by a load */
    int32_t reserved_2c;
    int32_t line_order;       /* 0x030: BITMAP_LINE_ORDER_BOTTOM_UP or other */
    /* The kernel keeps the palette with the bitmap: what kernel_set_palette
     * stored, or kernel_prepare_palette set up. */
    int32_t palette_count;    /* 0x034 */
    uint32_t palette[KERNEL_PALETTE_MAX]; /* 0x038 */
} bitmap_info;

/* What the kernel knows about the file being loaded. */
typedef struct file_info {
    int32_t reserved_00;
    int32_t format_id;        /* 0x004 */
} file_info;

typedef struct load_options {
    int32_t reserved_00[3];
    int32_t flags;            /* 0x00C */
    int32_t reserved_10[3];
    uint32_t start_offset;    /* 0x01C: with LOAD_OPTION_START_OFFSET */
} load_options;

typedef struct save_options {
    int32_t reserved_000[3];
    int32_t flags;            /* 0x00C */
    uint8_t reserved_010[0x434 - 0x010];
    uint32_t output_offset;   /* 0x434: with SAVE_OPTION_OUTPUT_OFFSET */
} save_options;

/* The lines a row source delivers: width, height and bytes per line at the
 * offsets bitmap_info uses for them. */
typedef struct row_source_info {
    int32_t reserved_00[3];
    int32_t width;            /* 0x00C */
    int32_t height;           /* 0x010 */
    int32_t reserved_14;
    int32_t bytes_per_line;   /* 0x018 */
} row_source_info;

/* The row source's own record; the filter reads one byte of it. */
typedef struct row_source_record {
    uint8_t reserved_00[10];
    /* 0x00A: brightness of pixel value 0 in delivered bi-level lines; below
     * ROW_SOURCE_DARK_ZERO_BELOW the save inverts them so that the file
     * holds 0 for white. */
    uint8_t zero_brightness;
    uint8_t reserved_0b[5];
} row_source_record;

/* A load hands each decoded line to this; 1 means go on, anything else
 * stops the load with that result. */
typedef int32_t(KERNEL_CALL *row_callback)(file_info *file, bitmap_info *bitmap,
                                           uint8_t *row, int32_t row_flags,
                                           int32_t line_index, int32_t line_count,
                                           void *user_data);

/* Opens a row source; stores the info, the line buffer and the record
 * through the pointers given. 1 or more is success. */
typedef int32_t(KERNEL_CALL *row_source_open)(bitmap_info *bitmap, row_source_info **info,
                                              int32_t bits_per_pixel, void **user_data,
                                              uint8_t **line_buffer, int32_t one,
                                              void *pass_through_1, void *pass_through_2,
                                              row_source_record **record);

/* Delivers the line of that index into the line buffer; 1 is success. */
typedef int32_t(KERNEL_CALL *row_source_get)(bitmap_info *bitmap, row_source_info *info,
                                             uint8_t *line_buffer, int32_t line_index,
                                             int32_t line_count, void *user_data,
                                             void *pass_through_1, void *pass_through_2,
                                             row_source_record *record);

/* Closes the row source, given the same four addresses that the open
 * received. Its result is not used. */
typedef int32_t(KERNEL_CALL *row_source_close)(bitmap_info *bitmap, row_source_info **info,
                                               void **user_data, uint8_t **line_buffer,
                                               row_source_record **record);

/* The one argument of fltLoad. */
typedef struct load_request {
    const kernel_path_char *file_name;  /* 0x000: null when none was named */
    bitmap_info *bitmap;                /* 0x004 */
    int32_t reserved_008;
    row_callback on_row;                /* 0x00C */
    void *user_data;                    /* 0x010: last argument of on_row */
    uint8_t reserved_014[0x038 - 0x014];
    file_info *file;                    /* 0x038: first argument of on_row */
    uint8_t reserved_03c[0x3AC - 0x03C];
    int32_t extra_offset_flag;          /* 0x3AC: nonzero adds extra_offset */
    uint8_t reserved_3b0[0x3CC - 0x3B0];
    uint32_t extra_offset;              /* 0x3CC */
    uint8_t reserved_3d0[0x800 - 0x3D0];
    load_options *options;              /* 0x800 */
} load_request;

/* The one argument of fltSave. */
typedef struct save_request {
    const kernel_path_char *file_name;  /* 0x000 */
    bitmap_info *bitmap;                /* 0x004 */
    int32_t bits_per_pixel;             /* 0x008: depth of the file */
    int32_t reserved_00c;
    void *user_data;                    /* 0x010: stored back after the open */
    void *pass_through_1;               /* 0x014 */
    void *pass_through_2;               /* 0x018 */
    uint8_t reserved_01c[0x272 - 0x01C];
    /* 0x272: the save_options pointer. The kernel lays it at this
     * unaligned offset, so it is kept as bytes and reached only through
     * save_request_options / save_request_set_options. */
    uint8_t options_bytes[sizeof(save_options *)];
    uint8_t reserved_276[0x35C - 0x272 - sizeof(save_options *)];
    row_source_open open_rows;          /* 0x35C */
    row_source_close close_rows;        /* 0x360 */
    row_source_get get_row;             /* 0x364 */
} save_request;

static inline save_options *save_request_options(const save_request *request)
{
    save_options *options;
    memcpy(&options, request->options_bytes, sizeof options);
    return options;
}

static inline void save_request_set_options(save_request *request, save_options *options)
{
    memcpy(request->options_bytes, &options, sizeof options);
}

#ifdef __cplusplus
}
#endif

/* The offsets the kernel lays down, on the 32-bit build where they hold.
 * Hosts include this header too, some as C before C11 (MSVC's C without
 * /std:c11 has no _Static_assert); there a negative array size stops the
 * build instead. */
#if defined(__cplusplus)
#  define KERNEL_RECORD_AT(record, field, offset) \
    static_assert(offsetof(record, field) == (offset), #record "." #field " at " #offset)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define KERNEL_RECORD_AT(record, field, offset) \
    _Static_assert(offsetof(record, field) == (offset), #record "." #field " at " #offset)
#else
#  define KERNEL_RECORD_AT(record, field, offset) \
    typedef char kernel_record_at_##record##_##field[offsetof(record, field) == (offset) ? 1 : -1]
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
KERNEL_RECORD_AT(bitmap_info, width, 0x00C);
KERNEL_RECORD_AT(bitmap_info, height, 0x010);
KERNEL_RECORD_AT(bitmap_info, bits_per_pixel, 0x014);
KERNEL_RECORD_AT(bitmap_info, bytes_per_line, 0x018);
KERNEL_RECORD_AT(bitmap_info, colours_used, 0x028);
KERNEL_RECORD_AT(bitmap_info, line_order, 0x030);
KERNEL_RECORD_AT(file_info, format_id, 0x004);
KERNEL_RECORD_AT(load_options, flags, 0x00C);
KERNEL_RECORD_AT(load_options, start_offset, 0x01C);
KERNEL_RECORD_AT(save_options, flags, 0x00C);
KERNEL_RECORD_AT(save_options, output_offset, 0x434);
KERNEL_RECORD_AT(row_source_info, width, 0x00C);
KERNEL_RECORD_AT(row_source_info, height, 0x010);
KERNEL_RECORD_AT(row_source_info, bytes_per_line, 0x018);
KERNEL_RECORD_AT(row_source_record, zero_brightness, 0x00A);
KERNEL_RECORD_AT(load_request, file_name, 0x000);
KERNEL_RECORD_AT(load_request, bitmap, 0x004);
KERNEL_RECORD_AT(load_request, on_row, 0x00C);
KERNEL_RECORD_AT(load_request, user_data, 0x010);
KERNEL_RECORD_AT(load_request, file, 0x038);
KERNEL_RECORD_AT(load_request, extra_offset_flag, 0x3AC);
KERNEL_RECORD_AT(load_request, extra_offset, 0x3CC);
KERNEL_RECORD_AT(load_request, options, 0x800);
KERNEL_RECORD_AT(save_request, file_name, 0x000);
KERNEL_RECORD_AT(save_request, bitmap, 0x004);
KERNEL_RECORD_AT(save_request, bits_per_pixel, 0x008);
KERNEL_RECORD_AT(save_request, user_data, 0x010);
KERNEL_RECORD_AT(save_request, pass_through_1, 0x014);
KERNEL_RECORD_AT(save_request, pass_through_2, 0x018);
KERNEL_RECORD_AT(save_request, options_bytes, 0x272);
KERNEL_RECORD_AT(save_request, open_rows, 0x35C);
KERNEL_RECORD_AT(save_request, close_rows, 0x360);
KERNEL_RECORD_AT(save_request, get_row, 0x364);
#endif

#undef KERNEL_RECORD_AT

#endif
