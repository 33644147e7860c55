// Stand-in for diskutil: prints the recorded answer for its exact argument list.
#include "tool_runner.h"

namespace {

// Printed on stdout with status 0 when no verb is given, and with status 1 for any verb not
// handled below.
constexpr const char *usageText =
    "Disk Utility Tool\n"
    "Utility to manage local disks and volumes\n"
    "Most commands require an administrator or root user\n"
    "\n"
    "WARNING: Most destructive operations are not prompted\n"
    "\n"
    "Usage:  diskutil [quiet] <verb> <options>, where <verb> is as follows:\n"
    "\n"
    "     list                 (List the partitions of a disk)\n"
    "     info[rmation]        (Get information on a specific disk or partition)\n"
    "     listFilesystems      (List file systems available for formatting)\n"
    "     listClients          (List all current disk management clients)\n"
    "     activity             (Continuous log of system-wide disk arbitration)\n"
    "\n"
    "     u[n]mount            (Unmount a single volume)\n"
    "     unmountDisk          (Unmount an entire disk (all volumes))\n"
    "     eject                (Eject a disk)\n"
    "     mount                (Mount a single volume)\n"
    "     mountDisk            (Mount an entire disk (all mountable volumes))\n"
    "\n"
    "     rename[Volume]       (Rename a volume)\n"
    "\n"
    "     verifyVolume         (Verify the file system data structures of a volume)\n"
    "     repairVolume         (Repair the file system data structures of a volume)\n"
    "     verifyDisk           (Verify the components of a partition map of a disk)\n"
    "     repairDisk           (Repair the components of a partition map of a disk)\n"
    "\n"
    "     eraseDisk            (Erase an existing disk, removing all volumes)\n"
    "     eraseVolume          (Erase an existing volume)\n"
    "\n"
    "     partitionDisk        ((re)Partition a disk, removing all volumes)\n"
    "     resizeVolume         (Resize a volume, increasing or decreasing its size)\n"
    "\n"
    "     apfs <verb>          (Perform additional verbs related to APFS)\n"
    "\n"
    "diskutil <verb> with no options will provide help on that verb\n";

// Accepts any prefix of full at least as long as shortest: with ("info", "information"), "info"
// and "inform" match, "inf" is too short and "infox" differs from the full word.
bool isVerb(const std::string &word, const char *shortest, const char *full)
{
    const std::string verb(full);
    return word.size() >= std::string(shortest).size() && verb.compare(0, word.size(), word) == 0;
}

// Anything this simulated machine does not record is a disk it does not have.
macos_tools::Reply unrecorded(const std::vector<std::string> &argv)
{
    macos_tools::Reply reply;
    // Index 0 is the tool name; one leading "quiet" word is skipped, so "diskutil quiet" alone
    // still gets the usage text.
    std::size_t at = 1;
    if (at < argv.size() && argv[at] == "quiet")
        ++at;
    if (at == argv.size()) {
        reply.out = usageText;
        return reply;
    }
    const std::string &verb = argv[at];
    std::vector<std::string> operands;
    // Words starting with '-' such as -plist are dropped; an empty word is kept as an operand.
    for (std::size_t i = at + 1; i < argv.size(); ++i)
        if (argv[i].empty() || argv[i][0] != '-')
            operands.push_back(argv[i]);

    if (isVerb(verb, "info", "information")) {
        if (operands.empty()) {
            reply.out = "Usage:  diskutil info[rmation] [-plist]\n"
                        "        <MountPoint | DiskIdentifier | DeviceNode>\n";
            reply.exitCode = 1;
            return reply;
        }
        // Every operand is reported as an unknown disk on stderr, since only the first is named
        // and the call fails with status 1.
        reply.err = "Could not find disk: " + operands.front() + "\n";
        reply.exitCode = 1;
        return reply;
    }
    // A bare list prints nothing and succeeds, as a machine with no disks would; with an operand
    // it fails like info.
    if (verb == "list") {
        if (!operands.empty()) {
            reply.err = "Could not find disk: " + operands.front() + "\n";
            reply.exitCode = 1;
        }
        return reply;
    }
    // Every other verb, valid or not, falls back to the usage text with status 1.
    reply.out = usageText;
    reply.exitCode = 1;
    return reply;
}

} // namespace

int main(int argc, char **argv)
{
    // Only the first handler slot is filled; the other two stay empty, whereas osascript passes
    // logDetails second and system_profiler passes followDisplayChanges third.
    return macos_tools::runTool("diskutil", argc, argv, {unrecorded, {}, {}});
}
