/*
 * Turns the words of a command line into settings a batch can run with. The options are bound to
 * fields that CLI11 fills during parsing; afterwards settle_max_pixels and plan_outputs turn those
 * fields into a pixel limit and a list of batch items. Two kinds of failure are kept apart: a
 * request of the wrong form returns false with a message meant for usage_error, while an unusable
 * output only marks its own item as refused and planning goes on. Planning looks at the file
 * system and may make folders, but it writes no image.
 */
#include "Command_Options.h"

#include "Output_File.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <thread>

void add_batch_options(CLI::App &command, batch_options &options)
{
    command.add_option("-o,--output", options.output,
                       "Output file, or folder (made if missing) when there are several "
                       "inputs; - is standard output")
        ->type_name("PATH");
    command.add_option("--depth", options.depth, "Bits per pixel: 1 (bi-level) or 4 (16 greys)")
        ->type_name("1|4")
        ->check([](const std::string &text) {
            // The check sees the text as typed, so "01" is refused although it would convert to 1.
            // An empty string tells CLI11 that the value is good.
            return text == "1" || text == "4"
                       ? std::string()
                       : "expected 1 (bi-level) or 4 (16-level grey), not " + text;
        });
    command.add_flag("-f,--force", options.force, "Replace outputs that exist already");
    // Bound to text and not to a number, because the suffixes k, M and G are understood only by
    // parse_pixel_count, later on.
    command.add_option("--max-pixels", options.max_pixels_text,
                       "Refuse images of more than N pixels (default " +
                           std::to_string(default_max_pixels) + ", or " + max_pixels_variable +
                           "; k, M, G: thousands, millions, billions)")
        ->type_name("N");
    add_talk_options(command, options.jobs, options.quiet, options.verbose, "converted",
                     "Say more: the module's timings, and a summary even for one file");
}

void add_talk_options(CLI::App &command, int &jobs, bool &quiet, bool &verbose,
                      const std::string &done_word, const std::string &verbose_help)
{
    // PositiveNumber keeps a typed 0 out, so a value of 0 in jobs can only mean that the option
    // was not given.
    command.add_option("-j,--jobs", jobs, "Files " + done_word + " at once (default: one per core)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    auto *quiet_flag = command.add_flag("-q,--quiet", quiet, "Say nothing but warnings and errors");
    auto *verbose_flag = command.add_flag("-v,--verbose", verbose, verbose_help);
    // Giving both flags is a parse error, so code that tests quiet before verbose loses nothing.
    quiet_flag->excludes(verbose_flag);
}

int jobs_or_cores(int jobs)
{
    // The standard lets this return 0 when the number of cores is unknown; one job is used then.
    const unsigned cores = std::thread::hardware_concurrency();
    return jobs > 0 ? jobs : (cores > 0 ? static_cast<int>(cores) : 1);
}

batch_settings batch_settings_of(const batch_options &options, bool image_on_stdout)
{
    batch_settings settings;
    settings.jobs = jobs_or_cores(options.jobs);
    settings.verbosity = options.quiet ? QUIET : options.verbose ? VERBOSE : NORMAL;
    settings.image_on_stdout = image_on_stdout;
    return settings;
}

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "abic: %s\nRun with --help for more information.\n", message.c_str());
    return usage_error_status;
}

// Only a dot inside the last path part counts. In "a.b/page" the dot is at 1 and the name starts
// at 4, so the result is "a.b/page.abic". "page.tar.gz" loses only ".gz".
std::string with_extension(const std::string &path, const std::string &extension)
{
    const size_t slash = path.rfind('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot that starts the name (".hidden") is no extension.
    if (dot != std::string::npos && dot > name_start)
        return path.substr(0, dot) + extension;
    return path + extension;
}

namespace {

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder.
bool is_folder(const std::string &path)
{
    struct stat about;
    return stat(path.c_str(), &about) == 0 && S_ISDIR(about.st_mode);
}

// Works from the top down by calling itself on the parent first: for "a/b/c" with only "a"
// present, it makes "a/b" and then "a/b/c". Folders made before a failure stay.
bool make_folders(const std::string &path, std::string &error)
{
    if (path.empty() || is_folder(path))
        return true;
    const std::string parent = folder_of(path);
    // The comparison ends the recursion at a path that is its own parent.
    if (parent != path && !make_folders(parent, error))
        return false;
    // EEXIST is accepted because the folder may have appeared since is_folder looked, for instance
    // through another run.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Compares device and inode, not text, so another spelling of the path, a symbolic link or a hard
// link is recognised too. If either file is missing the answer is false, which is the usual case
// for a new output.
bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string in_folder(const std::string &folder, const std::string &name)
{
    // back() needs a folder name that is not empty; plan_outputs makes sure of that through
    // into_folder.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

bool plan_outputs(const batch_options &options,
                  const std::function<std::string(const std::string &)> &default_name,
                  std::vector<batch_item> &items, std::string &usage)
{
    const bool several = options.inputs.size() > 1;
    for (const std::string &input : options.inputs) {
        if (input == "-" && several) {
            usage = "- (standard input) can only be used when one file is converted";
            return false;
        }
    }
    if (several && options.output == "-") {
        usage = "-o - (standard output) can only be used when one file is converted";
        return false;
    }
    // A folder for the outputs: always with several inputs, and for one
    // input when -o names a folder that exists or ends in a slash.
    const bool into_folder =
        !options.output.empty() && options.output != "-" &&
        (several || options.output.back() == '/' || is_folder(options.output));
    if (into_folder) {
        std::string error;
        if (!make_folders(options.output, error)) {
            usage = error;
            return false;
        }
    }

    items.clear();
    // Output paths handed out so far. "a/page.pbm" and "b/page.png" sent to the folder "out" both
    // become "out/page.abic", so the second is refused and the first stands.
    std::set<std::string> taken;
    for (const std::string &input : options.inputs) {
        batch_item item;
        item.input = input;
        if (into_folder)
            item.output = in_folder(options.output, name_of(default_name(input)));
        else if (!options.output.empty())
            item.output = options.output;
        else
            item.output = input == "-" ? "-" : default_name(input);

        if (item.output != "-") {
            struct stat about;
            // The order matters: the first two refusals hold even with -f, so force can neither
            // overwrite an input with its own output nor let two inputs share one. lstat does not
            // follow links, so a dangling symbolic link also counts as an existing output.
            if (same_file(item.input, item.output))
                item.refused = input + ": the output " + item.output + " is the input itself";
            else if (!taken.insert(item.output).second)
                item.refused = input + ": the output " + item.output +
                               " is made from an earlier input already";
            else if (!options.force && lstat(item.output.c_str(), &about) == 0)
                item.refused = item.output + ": " + exists_message();
        }
        // Refused items are kept in the list, with the reason in them, so the batch still has one
        // item per input.
        items.push_back(item);
    }
    return true;
}

// "1728x2376" gives 1728 and 2376. "1728x", "x2376" and "10x20x30" are refused, the last because
// its second part still holds an x. width may already be changed when height turns out to be
// wrong, so the values count only on true.
bool parse_size(const std::string &text, int64_t &width, int64_t &height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size())
        return false;
    auto whole_number = [](const std::string &digits, int64_t &value) {
        // Ten digits at most keep stoll from overflowing. The result can still exceed 32 bits,
        // hence the int64_t.
        if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stoll(digits);
        return value >= 1;
    };
    return whole_number(text.substr(0, x), width) && whole_number(text.substr(x + 1), height);
}

// "2000M" has 4 digits and the unit 1000000, which gives 2000000000. Signs, spaces, fractions and
// suffixes of two letters are refused. count is written only on success.
bool parse_pixel_count(const std::string &text, int64_t &count)
{
    size_t digits = text.find_first_not_of("0123456789");
    if (digits == std::string::npos)
        digits = text.size();
    if (digits == 0 || digits > 12 || text.size() - digits > 1)
        return false;
    int64_t unit = 1;
    if (digits < text.size()) {
        switch (text[digits]) {
        case 'k': unit = 1000; break;
        case 'M': unit = 1000 * 1000; break;
        case 'G': unit = 1000 * 1000 * 1000; break;
        default: return false;
        }
    }
    const int64_t number = std::stoll(text.substr(0, digits));  // below 10^12
    // Dividing the limit avoids an overflow in the product: 9223372036G still fits, 9223372037G
    // does not.
    if (number < 1 || number > INT64_MAX / unit)
        return false;
    count = number * unit;
    return true;
}

// The option hides the variable completely, so a malformed variable does no harm when --max-pixels
// is given. A variable that is set but empty counts as not set.
bool settle_max_pixels(batch_options &options, std::string &usage)
{
    const char *variable = std::getenv(max_pixels_variable);
    const bool from_option = !options.max_pixels_text.empty();
    if (!from_option && (!variable || !*variable)) {
        options.max_pixels = default_max_pixels;
        return true;
    }
    // variable cannot be null here: without the option, the return above has already dealt with
    // that case.
    const std::string text = from_option ? options.max_pixels_text : variable;
    if (parse_pixel_count(text, options.max_pixels))
        return true;
    usage = std::string(from_option ? "--max-pixels" : max_pixels_variable) +
            ": expected a number of pixels from 1, such as 2000000000 or 2000M, not '" + text +
            "'";
    return false;
}
