// The abic tool when the system fails it: an input it cannot read, an
// output folder it cannot write, a disk that fills up, and a conversion
// killed halfway. Each must end with an exit status and a message that say
// so, and leave no output, partial or temporary, behind.
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// What a case needs beyond the shell.
enum class needs {
    nothing,
    other_user,  // permissions bind: another user than root, if we are root
    own_mount,   // a small tmpfs in a mount namespace of its own
};

struct fault_case {
    const char *name;
    needs need;
    const char *command;
    int status;
    const char *message;  // in stderr
    const char *check;    // shell test run afterwards in the same folder
};

// A small bi-level image, and the page coded once for the decode cases.
#define BITS "printf 'P1\\n3 2\\n1 0 1\\n0 1 0\\n' >bits.pbm && "

#define PAGE "$ABIC encode -q \"$TESTDATA/ccitt1.pbm\" -o page.abic && "
#define PAGE_SIZE "--size 1728x2376"
// Nothing in the folder but what the case made itself.
#define ONLY(files) "test \"$(ls -A | tr '\\n' ' ')\" = \"" files "\""

// $AS_OTHER runs a command as an unprivileged user when the tests run as
// root, who would otherwise read and write anything.
const fault_case cases[] = {
    {"DirectoryAsInput", needs::nothing, "mkdir in.pbm && $ABIC encode in.pbm -o out.abic", 1,
     "in.pbm: cannot read", "test ! -e out.abic"},
    {"DirectoryAsAbicInput", needs::nothing,
     "mkdir in.abic && $ABIC decode in.abic " PAGE_SIZE " -o out.pbm", 1, "in.abic: cannot",
     "test ! -e out.pbm"},
    {"UnreadableInput", needs::other_user,
     "printf 'P1\\n1 1\\n1\\n' >secret.pbm && chmod 000 secret.pbm && "
     "$AS_OTHER $ABIC encode secret.pbm -o out/secret.abic",
     1, "secret.pbm: cannot read: Permission denied", "test ! -e out/secret.abic"},
    {"UnreadableAbicInput", needs::other_user,
     PAGE "chmod 000 page.abic && $AS_OTHER $ABIC decode page.abic " PAGE_SIZE " -o out/page.pbm",
     1, "page.abic: cannot", "test ! -e out/page.pbm"},
    {"UnwritableOutputFolder", needs::other_user,
     BITS "mkdir locked && chmod 555 locked && $AS_OTHER $ABIC encode bits.pbm -o locked/bits.abic", 1,
     "cannot create a file in locked", "test -z \"$(ls -A locked)\""},
    {"OutputFolderIsAFile", needs::nothing, BITS "$ABIC encode bits.pbm -o bits.pbm/bits.abic", 1,
     "Not a directory", ""},
    {"FullDiskOnDecode", needs::own_mount,
     PAGE "mkdir small && mount -t tmpfs -o size=16k tmpfs small && "
     "$ABIC decode page.abic " PAGE_SIZE " -o small/page.pbm; s=$?; "
     "test -z \"$(ls -A small)\" || { ls -la small >&2; s=99; }; exit $s",
     1, "small/page.pbm: No space left on device", ""},
    {"FullDiskInABatch", needs::own_mount,
     "for i in 1 2 3; do cp \"$TESTDATA/ccitt1.pbm\" p$i.pbm; done; "
     "mkdir small && mount -t tmpfs -o size=24k tmpfs small && "
     "$ABIC encode -q p1.pbm p2.pbm p3.pbm -o small; s=$?; "
     // What stays is whole: the same bytes as a save with room to spare.
     "$ABIC encode -q p1.pbm -o whole.abic; for f in small/*; do [ -e \"$f\" ] || continue; "
     "cmp -s \"$f\" whole.abic || { echo \"$f is not whole\" >&2; s=99; }; done; "
     "ls -A small | grep -q \"^[.]\" && { echo temporaries left >&2; s=99; }; exit $s",
     1, "could not be written whole (RC_WRITE_FAILED)", ""},
    {"FileSizeLimit", needs::nothing,
     PAGE "(ulimit -f 8; $ABIC decode page.abic " PAGE_SIZE " -o page.pbm)", 1,
     "page.abic: the conversion stopped by signal 25", ONLY("page.abic ")},
    {"TerminatedHalfway", needs::nothing,
     "(head -c 100000 \"$TESTDATA/ccitt1.pbm\"; sleep 2) | $ABIC encode - -o half.abic & "
     "pid=$!; sleep 0.5; kill -TERM $pid; wait $pid",
     143, "", ONLY("")},
    {"KilledHalfway", needs::nothing,
     "(head -c 100000 \"$TESTDATA/ccitt1.pbm\"; sleep 2) | $ABIC encode - -o half.abic & "
     "pid=$!; sleep 0.5; kill -KILL $pid; wait $pid",
     137, "", ONLY("")},
    {"DecodeKilledHalfway", needs::nothing,
     // "true;" ends the list, so that only the decode goes to the background:
     // the page must be coded in full before it starts.
     PAGE "true; (head -c 5000 page.abic; sleep 2) | $ABIC decode - " PAGE_SIZE " -o half.pbm & "
     "pid=$!; sleep 0.5; kill -KILL $pid; wait $pid",
     137, "", ONLY("page.abic ")},
};

void PrintTo(const fault_case &c, std::ostream *out) { *out << c.name; }

class ToolFault : public ::testing::TestWithParam<fault_case> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/abic-fault-case.XXXXXX";
        root_ = mkdtemp(pattern);
        folder_ = root_ + "/work";
        run_in(root_, "mkdir work");
        const bool root = geteuid() == 0;
        setenv("AS_OTHER", root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "", 1);
        const needs need = GetParam().need;
        if (need == needs::other_user && root &&
            run_in(folder_, "chmod 755 .. . && $AS_OTHER test -x \"$ABIC\"").status != 0)
            GTEST_SKIP() << "no other user who can run the tool";
        if (need == needs::own_mount &&
            run_in(folder_, "unshare -m sh -c 'mkdir m && mount -t tmpfs tmpfs m'; s=$?; "
                            "rmdir m; exit $s").status != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    void TearDown() override
    {
        if (!HasFailure())
            run_in("/", "chmod -R u+rwx '" + root_ + "'; rm -rf '" + root_ + "'");
    }
    std::string root_, folder_;
};

TEST_P(ToolFault, StatusAndMessageSaySoAndNoOutputRemains)
{
    const fault_case &c = GetParam();
    std::string command = c.command;
    // The mount lives and dies with a namespace of the command's own, so
    // nothing needs unmounting (and those commands hold no single quote).
    if (c.need == needs::own_mount)
        command = "unshare -m sh -c '" + command + "'";
    const shell_result run = run_in(folder_, command);
    EXPECT_EQ(run.status, c.status) << "stderr:\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "stderr:\n" << run.err;
    if (*c.check) {
        const shell_result check = run_in(folder_, c.check);
        EXPECT_EQ(check.status, 0) << "after the run: " << c.check << "\n" << check.err
                                   << run_in(folder_, "ls -la").out;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ToolFault, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
