// The codec benchmark: Mpixel/s of our encode and decode against JBIG-KIT
// and libtiff's Group 4 in one process, per image and for the eight CCITT
// pages together, as medians of several runs, with the ratios ours/peer.
//
//   abic_bench [--reps N] [--min-ms M] [--testdata DIR] [--only NAME] [--fastest] [--smoke]
//              [--ours-tsv] [--train]
//
// --only NAME measures only the images whose name starts with NAME.
//
// --ours-tsv measures only our fast path and prints one line per image
// (and one for the set): name, Mpixel, encode and decode seconds per call,
// tab-separated, for scripts/bench.sh to set a 32-bit Windows build's
// figures against the host's.
//
// --train codes and decodes the training images of Bench_Train.cpp a few
// times with our fast path, timing nothing: the run a profile-guided build
// learns from (how it was tried, and why it was not kept: docs/speed.md).
//
// In the 32-bit Windows build the peers are absent (their columns read -).
//
// --fastest reports each codec's fastest run instead of the median: on a
// machine shared with other work it moves least from one run to the next,
// which is what a comparison of two builds run one after the other needs.
//
// --smoke codes every image once with every codec, checks that each
// decodes back to its image and that the fast path writes the reference
// path's bytes, and times nothing.
#include "Bench_Codecs.h"
#include "Bench_Images.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct options {
    int reps = 7;
    double min_ms = 20;
    std::string testdata = KOVA_TESTDATA_DIR;
    bool smoke = false;
    bool fastest = false;
    bool ours_tsv = false;
    bool train = false;
    std::string only;
};

bool parse(int argc, char **argv, options *o)
{
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--smoke")
            o->smoke = true;
        else if (a == "--fastest")
            o->fastest = true;
        else if (a == "--ours-tsv")
            o->ours_tsv = true;
        else if (a == "--train")
            o->train = true;
        else if (a == "--reps" && has_value)
            o->reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--min-ms" && has_value)
            o->min_ms = std::atof(argv[++i]);
        else if (a == "--testdata" && has_value)
            o->testdata = argv[++i];
        else if (a == "--only" && has_value)
            o->only = argv[++i];
        else
            return false;
    }
    return true;
}

const bench_codec *const codecs[] = {&bench_ours, &bench_ours_reference, &bench_jbig, &bench_g4};
constexpr int codec_count = 4;
enum { ours, reference, jbig, g4 };

std::vector<bench_image> load_images(const options &o)
{
    std::vector<bench_image> images;
    for (int i = 1; i <= 8; i++) {
        bench_image page;
        const std::string name = "ccitt" + std::to_string(i);
        if (bench_read_pbm(o.testdata + "/" + name + ".pbm", name, &page)) {
            page.ccitt = true;
            images.push_back(std::move(page));
        } else {
            std::fprintf(stderr, "%s/%s.pbm missing (scripts/fetch-testdata.sh makes it)\n",
                         o.testdata.c_str(), name.c_str());
        }
    }
    images.push_back(bench_white_page(1728, 2376));
    images.push_back(bench_noise_page(1728, 2376, 1));
    images.push_back(bench_text_page(2480, 3508, 1));  // A4 at 300 dpi
    bench_image photo;
    if (bench_read_pgm16(o.testdata + "/sandra.pgm", "sandra16", &photo))
        images.push_back(std::move(photo));
    else
        std::fprintf(stderr, "%s/sandra.pgm missing\n", o.testdata.c_str());
    return images;
}

// A peer that was not built (the Windows benchmark) applies to nothing.
bool applies(const bench_codec &c, const bench_image &image)
{
    return c.encode && (image.bits == 1 || c.grey);
}

// Codes and decodes `image` once with every codec and checks the results.
bool check(const bench_image &image)
{
    bool ok = true;
    bytes fast_code, reference_code;
    for (int k = 0; k < codec_count; k++) {
        const bench_codec &c = *codecs[k];
        if (!applies(c, image))
            continue;
        bytes code, pixels;
        if (!c.encode(image, &code) || !c.decode(image, code, &pixels) ||
            pixels != (c.packed_layout ? image.packed : image.raster)) {
            std::fprintf(stderr, "%s: %s does not round-trip\n", image.name.c_str(), c.name);
            ok = false;
        }
        if (k == ours)
            fast_code = code;
        if (k == reference)
            reference_code = code;
    }
    if (fast_code != reference_code) {
        std::fprintf(stderr, "%s: the fast path wrote other bytes than the reference\n",
                     image.name.c_str());
        ok = false;
    }
    return ok;
}

template <typename F>
double sample_seconds(F &&f, const options &o)
{
    using clock = std::chrono::steady_clock;
    auto time = [&](int calls) {
        auto start = clock::now();
        for (int i = 0; i < calls; i++)
            f();
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    // Enough calls per sample that each takes at least min_ms.
    const double once = std::max(time(1), 1e-7);
    const int calls = std::max(1, int(o.min_ms / 1000 / once));
    std::vector<double> samples;
    for (int r = 0; r < o.reps; r++)
        samples.push_back(time(calls) / calls);
    std::sort(samples.begin(), samples.end());
    return o.fastest ? samples.front() : samples[samples.size() / 2];
}

struct timing {
    double encode = 0, decode = 0;  // seconds per call; 0 where not measured
};

void print_ratio(double ours_seconds, double peer_seconds)
{
    if (ours_seconds > 0 && peer_seconds > 0)
        std::printf(" %7.2f", peer_seconds / ours_seconds);
    else
        std::printf(" %7s", "-");
}

void print_row(const std::string &name, double mpixels, const timing *t)
{
    std::printf("%-9s %7.2f", name.c_str(), mpixels);
    for (int k = 0; k < codec_count; k++)
        for (double s : {t[k].encode, t[k].decode}) {
            if (s > 0)
                std::printf(" %8.0f", mpixels / s);
            else
                std::printf(" %8s", "-");
        }
    print_ratio(t[ours].encode, t[jbig].encode);
    print_ratio(t[ours].decode, t[jbig].decode);
    print_ratio(t[ours].encode, t[g4].encode);
    print_ratio(t[ours].decode, t[g4].decode);
    print_ratio(t[ours].encode, t[reference].encode);
    print_ratio(t[ours].decode, t[reference].decode);
    std::printf("\n");
}

// Each training image coded and decoded three times; 1 when one does not
// round-trip.
int train()
{
    int rc = 0;
    for (const bench_image &image : bench_training_images())
        for (int i = 0; i < 3; i++) {
            bytes code, pixels;
            if (!bench_ours.encode(image, &code) || !bench_ours.decode(image, code, &pixels) ||
                pixels != image.raster) {
                std::fprintf(stderr, "%s: does not round-trip\n", image.name.c_str());
                rc = 1;
            }
        }
    return rc;
}

bool selected(const bench_image &image, const options &o)
{
    return image.name.compare(0, o.only.size(), o.only) == 0;
}

int print_ours_tsv(const std::vector<bench_image> &images, const options &o)
{
    double set_mpixels = 0, set_encode = 0, set_decode = 0;
    int set_pages = 0;
    for (const bench_image &image : images) {
        if (!selected(image, o))
            continue;
        bytes code;
        bench_ours.encode(image, &code);
        const double encode =
            sample_seconds([&] { bench_ours.encode(image, &code); }, o);
        const double decode =
            sample_seconds([&] { bench_ours.decode(image, code, nullptr); }, o);
        const double mpixels = double(image.width) * image.height / 1e6;
        std::printf("%s\t%.6f\t%.9g\t%.9g\n", image.name.c_str(), mpixels, encode, decode);
        if (image.ccitt) {
            set_pages++;
            set_mpixels += mpixels;
            set_encode += encode;
            set_decode += decode;
        }
    }
    if (set_pages == 8)
        std::printf("ccitt1-8\t%.6f\t%.9g\t%.9g\n", set_mpixels, set_encode, set_decode);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: %s [--reps N] [--min-ms M] [--testdata DIR] [--only NAME] [--fastest] "
                     "[--smoke] [--ours-tsv] [--train]\n",
                     argv[0]);
        return 2;
    }
    if (o.train)
        return train();
    const std::vector<bench_image> images = load_images(o);
    bool ok = true;
    for (const bench_image &image : images)
        ok = check(image) && ok;
    if (o.smoke || !ok) {
        std::printf("%s: %zu images, every codec round-trips, fast bytes = reference bytes\n",
                    ok ? "smoke ok" : "smoke FAILED", images.size());
        return ok ? 0 : 1;
    }

    if (o.ours_tsv)
        return print_ours_tsv(images, o);

    std::printf("Mpixel/s, %s of %d runs; ratios are ours/peer (above 1: ours faster)\n",
                o.fastest ? "fastest" : "median", o.reps);
    std::printf("%-9s %7s %8s %8s %8s %8s %8s %8s %8s %8s %7s %7s %7s %7s %7s %7s\n", "image",
                "Mpixel", "abic-enc", "abic-dec", "ref-enc", "ref-dec", "jbig-enc", "jbig-dec",
                "g4-enc", "g4-dec", "e/jbig", "d/jbig", "e/g4", "d/g4", "e/ref", "d/ref");
    timing set[codec_count];
    double set_mpixels = 0;
    bool set_complete = true;
    for (const bench_image &image : images) {
        if (!selected(image, o))
            continue;
        timing t[codec_count];
        for (int k = 0; k < codec_count; k++) {
            const bench_codec &c = *codecs[k];
            if (!applies(c, image))
                continue;
            bytes code;
            c.encode(image, &code);
            t[k].encode = sample_seconds([&] { c.encode(image, &code); }, o);
            t[k].decode = sample_seconds([&] { c.decode(image, code, nullptr); }, o);
        }
        const double mpixels = double(image.width) * image.height / 1e6;
        print_row(image.name, mpixels, t);
        if (image.ccitt) {
            set_mpixels += mpixels;
            for (int k = 0; k < codec_count; k++) {
                set[k].encode += t[k].encode;
                set[k].decode += t[k].decode;
            }
        }
    }
    for (int i = 1; i <= 8; i++)
        set_complete = set_complete && std::any_of(images.begin(), images.end(), [&](auto &im) {
                           return im.name == "ccitt" + std::to_string(i);
                       });
    if (set_complete && o.only.empty())
        print_row("ccitt1-8", set_mpixels, set);
    return 0;
}
