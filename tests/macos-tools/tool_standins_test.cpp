// The macOS tool stand-ins run as real processes against small profiles written by each test.
#include "support/macos_tool_process.h"

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using macos_tools_test::runTool;
using nlohmann::json;

namespace {

// Gives each test its own temporary folder, so the profile, the log and any output files one test
// writes are never seen by another.
class ToolStandIns : public ::testing::Test
{
protected:
    // Stops the test at once if the temporary folder could not be made, since every path below
    // points into it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Builds the full path of a file inside the test's folder; the path passed to the tools as
    // TESSIV_MACHINE comes from here.
    std::string path(const std::string &name) const
    {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    // Opens the file in binary mode and replaces any earlier content, so each call leaves exactly
    // the given bytes.
    void writeFile(const std::string &name, const std::string &text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // Writes profile.json with the given commands (and failures) and returns its path.
    std::string profile(const json &commands, const json &failures = nullptr) const
    {
        // Every profile written here claims the model MacBookPro15,1; only the commands and
        // failures change from test to test.
        json document = {{"model", "MacBookPro15,1"}, {"commands", commands}};
        // The "failures" key is added only when failures are given: the default null means the
        // profile has none.
        if (!failures.is_null())
            document["failures"] = failures;
        // Each call writes over profile.json, so a test holds one profile at a time.
        writeFile("profile.json", document.dump());
        return path("profile.json");
    }

    QTemporaryDir dir;
};

// Shared by several tests, both as recorded output and as the expected output; it is 65 bytes
// long.
const std::string hardware = "Hardware:\n\n    Hardware Overview:\n\n      Model Name: MacBook Pro\n";

TEST_F(ToolStandIns, PrintsWhatTheProfileRecordsForTheExactArgumentList)
{
    writeFile("nvme.txt", "NVMExpress:\n\n          S.M.A.R.T. status: Verified\n");
    // The first diskutil command is recorded with its full path /usr/sbin/diskutil, while the
    // cases below call plain "diskutil", and the second one records only stderr and exit code 3.
    const std::string machine = profile(json::array({
        {{"argv", {"system_profiler", "SPHardwareDataType"}}, {"stdout", hardware}},
        {{"argv", {"system_profiler", "SPNVMeDataType"}}, {"stdoutFile", "nvme.txt"}},
        {{"argv", {"/usr/sbin/diskutil", "info", "/dev/disk0"}},
         {"stdout", "   Disk Size:                 500.3 GB (500277790720 Bytes)\n"}},
        {{"argv", {"diskutil", "info", "/dev/disk2"}}, {"stderr", "busy\n"}, {"exit", 3}},
    }));
    struct Case
    {
        std::string tool;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int exitCode;
    } cases[] = {
        {"system_profiler", {"SPHardwareDataType"}, hardware, "", 0},
        {"system_profiler",
         {"SPNVMeDataType"},
         "NVMExpress:\n\n          S.M.A.R.T. status: Verified\n",
         "",
         0},
        // The recorded program path does not matter, only its name.
        {"diskutil",
         {"info", "/dev/disk0"},
         "   Disk Size:                 500.3 GB (500277790720 Bytes)\n",
         "",
         0},
        {"diskutil", {"info", "/dev/disk2"}, "", "busy\n", 3},
        // An extra argument is another command, which this machine does not record.
        {"system_profiler", {"SPHardwareDataType", "-json"}, "{\n\n}\n", "", 0},
    };
    for (const Case &c : cases) {
        // The empty check guards front(), because a case could have no arguments.
        SCOPED_TRACE(c.tool + " " + (c.args.empty() ? "" : c.args.front()));
        // Each run starts a fresh process, so the cases do not depend on each other.
        const auto run = runTool(c.tool, c.args, {{"TESSIV_MACHINE", machine}});
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exitCode, c.exitCode);
    }
}

TEST_F(ToolStandIns, UnrecordedCommandsBehaveLikeTheRealTools)
{
    // An empty command list makes every call below an unrecorded command.
    const std::string machine = profile(json::array());
    struct Case
    {
        std::string tool;
        std::vector<std::string> args;
        std::string out;
        std::string errStart;
        int exitCode;
    } cases[] = {
        // Unknown data types are skipped; nothing is left to report.
        {"system_profiler", {"SPNoSuchDataType"}, "", "", 0},
        {"system_profiler", {"-json", "SPNoSuchDataType"}, "{\n\n}\n", "", 0},
        {"system_profiler", {"-bogus"}, "", "Usage: system_profiler [-listDataTypes]\n", 1},
        {"system_profiler", {"-timeout"}, "", "Usage: system_profiler", 1},
        {"diskutil", {"info", "/dev/disk9"}, "", "Could not find disk: /dev/disk9\n", 1},
        {"diskutil", {"list", "disk4"}, "", "Could not find disk: disk4\n", 1},
        {"diskutil", {"frobnicate"}, "Disk Utility Tool\n", "", 1},
        {"ioreg", {"-r", "-c", "NoSuchClass"}, "", "", 0},
        {"ioreg", {"-lw0"}, "", "", 0},
        {"ioreg", {"-z"}, "", "ioreg: illegal option -- z\nusage: ioreg [-abfilrtx]", 1},
        {"ioreg", {"-c"}, "", "ioreg: option requires an argument -- c\n", 1},
        {"osascript", {"-e"}, "", "osascript: option requires an argument -- e\n", 1},
    };
    for (const Case &c : cases) {
        // Every case here must have at least one argument, because front() is called without a
        // check.
        SCOPED_TRACE(c.tool + " " + c.args.front());
        const auto run = runTool(c.tool, c.args, {{"TESSIV_MACHINE", machine}});
        // Only the start of stdout is compared, so a case can name just the first part of a long
        // usage text.
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        // An empty expectation means nothing at all may be printed, not merely that any prefix
        // matches.
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "");
        }
        // Like stdout, stderr is checked by prefix, and it must be completely empty when no prefix
        // is given.
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart);
        if (c.errStart.empty()) {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_EQ(run.exitCode, c.exitCode);
    }
}

// A two-byte character split by every odd chunk boundary: readers must get the pieces as
// written, and the pieces must join to the recorded bytes.
TEST_F(ToolStandIns, ChunkedOutputArrivesInSeveralReadsAndReassemblesExactly)
{
    // "É" and "°" are two bytes each in UTF-8, so chunks of seven bytes are bound to cut some
    // characters in half.
    std::string display = "{\n  \"SPDisplaysDataType\" : [\n";
    for (int i = 0; i < 4; ++i)
        display += "    { \"_name\" : \"Écran n°" + std::to_string(i) + "\" },\n";
    display += "  ]\n}\n";
    const std::string machine = profile(json::array({
        {{"argv", {"system_profiler", "-json", "SPDisplaysDataType"}},
         {"stdout", display},
         {"chunk", 7}},
        {{"argv", {"system_profiler", "SPHardwareDataType"}}, {"stdout", hardware}},
    }));

    // The 20 ms pause between chunks lets the reader see them as separate reads instead of one
    // block.
    const auto fromProfile = runTool("system_profiler", {"-json", "SPDisplaysDataType"},
                                     {{"TESSIV_MACHINE", machine},
                                      {"TESSIV_TOOL_CHUNK_PAUSE_MS", "20"}});
    EXPECT_EQ(fromProfile.out, display);
    // More than three reads shows that the output really came in pieces.
    EXPECT_GT(fromProfile.outReads.size(), 3u);
    // The last read is skipped, because only the final chunk may be shorter than seven bytes.
    for (std::size_t i = 0; i + 1 < fromProfile.outReads.size(); ++i)
        EXPECT_EQ(fromProfile.outReads[i].size() % 7, 0u) << "a read is made of whole chunks";
    // A byte whose top two bits are both set is the lead byte of a multi-byte UTF-8 character, so
    // a read ending with one stops inside a character.
    const bool someReadEndsInsideACharacter = std::any_of(
        fromProfile.outReads.begin(), fromProfile.outReads.end(), [](const std::string &piece) {
            return (static_cast<unsigned char>(piece.back()) & 0xC0) == 0xC0;
        });
    EXPECT_TRUE(someReadEndsInsideACharacter);

    // The environment asks for chunks of a command that the profile writes at once.
    const auto fromEnvironment = runTool("system_profiler", {"SPHardwareDataType"},
                                         {{"TESSIV_MACHINE", machine},
                                          {"TESSIV_TOOL_CHUNK", "16"},
                                          {"TESSIV_TOOL_CHUNK_PAUSE_MS", "20"}});
    EXPECT_EQ(fromEnvironment.out, hardware);
    // At 16 bytes a chunk, the 65-byte hardware text becomes five chunks, so more than one read is
    // expected.
    EXPECT_GT(fromEnvironment.outReads.size(), 1u);

    // A chunk size of zero is refused with the same exit code as a malformed TESSIV_TOOL_FAIL, and
    // the error names the variable.
    const auto bad = runTool("system_profiler", {"SPHardwareDataType"},
                             {{"TESSIV_MACHINE", machine}, {"TESSIV_TOOL_CHUNK", "0"}});
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_NE(bad.err.find("TESSIV_TOOL_CHUNK"), std::string::npos);
}

TEST_F(ToolStandIns, InjectedFailuresFromEnvironmentAndProfile)
{
    // The profile's own failure spec makes every "diskutil info" command exit with 2, even though
    // that command is recorded.
    const std::string machine = profile(
        json::array({
            {{"argv", {"system_profiler", "SPNVMeDataType"}}, {"stdout", "NVMExpress:\n"}},
            {{"argv", {"system_profiler", "SPHardwareDataType"}}, {"stdout", hardware}},
            {{"argv", {"diskutil", "info", "/dev/disk0"}}, {"stdout", "Disk Size: 1\n"}},
        }),
        {{"tools", {"exit=2:diskutil info"}}});
    struct Case
    {
        std::string failSpec;
        std::vector<std::string> args;
        std::string out;
        int exitCode;
    } cases[] = {
        {"system_profiler SPNVMeDataType", {"SPNVMeDataType"}, "", 1},
        {"exit=5:system_profiler SPNVMeDataType", {"SPNVMeDataType"}, "", 5},
        {"empty:system_profiler", {"SPNVMeDataType"}, "", 0},
        // Several specs; only the one whose words begin the command applies.
        {"ioreg -l; system_profiler SPHardwareDataType", {"SPNVMeDataType"}, "NVMExpress:\n", 0},
        {"ioreg -l\nsystem_profiler SPHardwareDataType", {"SPHardwareDataType"}, "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failSpec);
        const auto run = runTool("system_profiler", c.args,
                                 {{"TESSIV_MACHINE", machine}, {"TESSIV_TOOL_FAIL", c.failSpec}});
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.exitCode, c.exitCode);
    }

    // No TESSIV_TOOL_FAIL is set, so the failure comes from the profile alone.
    const auto fromProfile = runTool("diskutil", {"info", "/dev/disk0"},
                                     {{"TESSIV_MACHINE", machine}});
    EXPECT_EQ(fromProfile.out, "");
    EXPECT_EQ(fromProfile.exitCode, 2);

    // An unknown failure kind is a usage error, and the message names both the variable and the
    // bad word.
    const auto malformed = runTool("system_profiler", {"SPNVMeDataType"},
                                   {{"TESSIV_MACHINE", machine},
                                    {"TESSIV_TOOL_FAIL", "sometimes:system_profiler"}});
    EXPECT_EQ(malformed.exitCode, 64);
    EXPECT_NE(malformed.err.find("TESSIV_TOOL_FAIL"), std::string::npos);
    EXPECT_NE(malformed.err.find("sometimes"), std::string::npos);
}

TEST_F(ToolStandIns, AnUnusableProfileIsRefusedNamingTheFileAndTheField)
{
    struct Case
    {
        std::string profileText;
        std::string field;
    } cases[] = {
        {R"({"commands": [{"argv": ["system_profiler", 7]}]})", "commands[0].argv"},
        {R"({"commands": [{"argv": ["system_profiler", "SPHardwareDataType"], "exit": "1"}]})",
         "commands[0].exit"},
        {R"({"commands": [{"argv": ["system_profiler", "SPHardwareDataType"],
                           "stdoutFile": "outputs/missing.txt"}]})",
         "commands[0].stdoutFile"},
        {R"({"commands": {}})", "commands"},
        {R"({"commands": [], "failures": {"tools": ["later:system_profiler"]}})",
         "failures.tools[0]"},
        {R"({"commands": [)", "not valid JSON"},
        {R"({"commands": [], "big": 1e400})", "not valid JSON"},
        {R"({"commands": [], "deep": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "nested deeper"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // The same file is overwritten for every case, so the expected path in the error stays the
        // same.
        writeFile("broken.json", c.profileText);
        const auto run = runTool("system_profiler", {"SPHardwareDataType"},
                                 {{"TESSIV_MACHINE", path("broken.json")}});
        // A profile that cannot be used gives exit code 78 and no stdout, and the error names both
        // the file path and the field.
        EXPECT_EQ(run.exitCode, 78);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(path("broken.json")), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.field), std::string::npos) << run.err;
    }

    // A profile file that does not exist is refused in the same way, with exit code 78.
    const auto missing = runTool("ioreg", {"-l"}, {{"TESSIV_MACHINE", path("absent.json")}});
    EXPECT_EQ(missing.exitCode, 78);
    EXPECT_NE(missing.err.find("absent.json"), std::string::npos);
}

TEST_F(ToolStandIns, EveryCallIsLoggedAndOsascriptRecordsWhatItWouldDisplay)
{
    const std::string machine = profile(json::array());
    const std::string log = path("tools.log");
    // The escaped quotes in the AppleScript string must come back without their backslashes in the
    // logged message.
    const auto shown = runTool("osascript",
                               {"-e", R"(display notification "Disk \"Macintosh HD\" ok" with )"
                                      R"(title "Tessiv" sound name "")"},
                               {{"TESSIV_MACHINE", machine}, {"TESSIV_TOOL_LOG", log}});
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.exitCode, 0);
    // This run is only here to add a line to the log; its own result is not checked.
    runTool("system_profiler", {"SPNVMeDataType"},
            {{"TESSIV_MACHINE", machine}, {"TESSIV_TOOL_LOG", log}});

    std::ifstream in(log);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    // Exactly two lines, one for each call, because the log file is new in this test's folder.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["tool"], "osascript");
    EXPECT_EQ(lines[0]["display"][0],
              json({{"kind", "notification"},
                    {"message", "Disk \"Macintosh HD\" ok"},
                    {"title", "Tessiv"},
                    {"sound", ""}}));
    // The whole line is compared, so a plain tool call may log only "tool" and "args".
    EXPECT_EQ(lines[1], json({{"tool", "system_profiler"}, {"args", {"SPNVMeDataType"}}}));
}

} // namespace

namespace {

std::string readFile(const std::string &file)
{
    // Binary mode keeps the bytes exact for comparison with what the tools print.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> machineProfiles()
{
    std::vector<std::string> files;
    // Only .json files directly inside the machines folder count as profiles; their output files
    // sit in subfolders.
    const QDir dir(QStringLiteral(TESSIV_SOURCE_DIR "/resources/machines"));
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files))
        files.push_back(dir.filePath(name).toStdString());
    return files;
}

// Every machine answers each recorded command with the recorded bytes, and the recorded reports
// agree with the machine's own facts where the program compares them.
TEST(MachineProfileOutputs, EachRecordedCommandPrintsItsOutputAndAgreesWithTheFacts)
{
    const auto profiles = machineProfiles();
    // At least six profiles must be found, so a wrong folder path cannot pass with nothing tested.
    ASSERT_GE(profiles.size(), 6u);
    for (const std::string &file : profiles) {
        SCOPED_TRACE(file);
        const json profile = json::parse(readFile(file));
        ASSERT_TRUE(profile.contains("commands"));
        for (const json &command : profile["commands"]) {
            const std::vector<std::string> argv = command["argv"];
            SCOPED_TRACE(json(argv).dump());
            // Each recorded command is read through its stdoutFile, relative to the machines
            // folder.
            const std::string recorded =
                readFile(std::string(TESSIV_SOURCE_DIR "/resources/machines/")
                         + command["stdoutFile"].get<std::string>());
            const auto run = runTool(argv[0], {argv.begin() + 1, argv.end()},
                                     {{"TESSIV_MACHINE", file}});
            EXPECT_EQ(run.out, recorded);
            // A command with no "exit" field is expected to exit with 0.
            EXPECT_EQ(run.exitCode, command.value("exit", 0));
            EXPECT_EQ(run.err, "");

            // For a call such as system_profiler -json SPDisplaysDataType, the JSON output must
            // have the data type name as a key.
            if (argv.size() == 3 && argv[1] == "-json") {
                const json report = json::parse(recorded);
                EXPECT_TRUE(report.contains(argv[2]));
            }
            // The model, memory and serial lines must match the profile's own facts, with the
            // exact six-space margin the program's parser expects.
            if (argv[1] == "SPHardwareDataType") {
                EXPECT_NE(recorded.find("      Model Identifier: " + profile["model"].get<std::string>()
                                        + "\n"),
                          std::string::npos);
                // Turns bytes into GB by shifting right 30 bits, so 17179869184 becomes 16 and the
                // line must read "Memory: 16 GB".
                const auto memory = profile["sysctl"]["hw.memsize"].get<long long>() >> 30;
                EXPECT_NE(recorded.find("      Memory: " + std::to_string(memory) + " GB\n"),
                          std::string::npos);
                // The serial number is checked only when the profile has a non-empty one.
                if (!profile["serialNumber"].get<std::string>().empty()) {
                    EXPECT_NE(recorded.find("Serial Number (system): "
                                            + profile["serialNumber"].get<std::string>()),
                              std::string::npos);
                }
            }
            if (argv[0] == "diskutil") {
                // Removes the "/dev/" prefix, so "/dev/disk0" becomes "disk0", the BSD name used
                // in the registry.
                const std::string bsd = argv[2].substr(5);
                for (const json &entry : profile["registry"]) {
                    if (entry["class"] == "IOMedia" && entry["properties"].value("BSD Name", "") == bsd) {
                        const auto size = entry["properties"]["Size"].get<long long>();
                        // The size in bytes must show up in the form "500.3 GB (500277790720
                        // Bytes)".
                        EXPECT_NE(recorded.find("B (" + std::to_string(size) + " Bytes)"),
                                  std::string::npos);
                    }
                }
            }
        }
    }
}

TEST(MachineProfileOutputs, WithoutAChoiceTheDefaultMachineAnswers)
{
    // With no TESSIV_MACHINE set, the mbp15-intel-touchbar profile answers.
    const auto run = runTool("system_profiler", {"SPHardwareDataType"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, readFile(TESSIV_SOURCE_DIR "/resources/machines/outputs/mbp15-intel-touchbar/"
                                                  "SPHardwareDataType.txt"));
    // A bare profile name picks a profile of the machines folder.
    const auto named = runTool("system_profiler", {"SPHardwareDataType"},
                               {{"TESSIV_MACHINE", "mba-m2"}});
    EXPECT_NE(named.out.find("Model Identifier: Mac14,2\n"), std::string::npos);
}

// The Wi-Fi report feeds an awk script that prints the line after "Current Network
// Information:" without its margin and colon: that line must be the profile's network name.
TEST(MachineProfileOutputs, WifiReportNamesTheCurrentNetwork)
{
    for (const std::string &file : machineProfiles()) {
        const json profile = json::parse(readFile(file));
        // Profiles without Wi-Fi are skipped; Wi-Fi without an SSID must give no current-network
        // heading at all.
        if (profile["wifi"].is_null())
            continue;
        SCOPED_TRACE(file);
        const std::string report = runTool("system_profiler", {"SPAirPortDataType"},
                                           {{"TESSIV_MACHINE", file}})
                                       .out;
        const auto heading = report.find("Current Network Information:\n");
        if (profile["wifi"]["ssid"].is_null()) {
            EXPECT_EQ(heading, std::string::npos);
            continue;
        }
        ASSERT_NE(heading, std::string::npos);
        // Skips to the line after the heading and past its margin; for example, "      Home:"
        // leaves "Home:".
        const auto start = report.find_first_not_of(' ', report.find('\n', heading) + 1);
        const auto end = report.find('\n', start);
        EXPECT_EQ(report.substr(start, end - start), profile["wifi"]["ssid"].get<std::string>() + ":");
    }
}

} // namespace

TEST(MachineProfileOutputs, PluggedDisplaysJoinTheDisplayReport)
{
    // The plugged list gives the display ID as a string, just as the report writes it.
    const std::string plugged = R"([{"_name":"DELL U2719D","_spdisplays_displayID":"7","spdisplays_connection_type":"spdisplays_hdmi"}])";
    const auto run = runTool("system_profiler", {"-json", "SPDisplaysDataType"},
                             {{"TESSIV_MACHINE", "mbp18-apple-silicon"}, {"TESSIV_SIM_PLUGGED_DISPLAYS", plugged}});
    ASSERT_EQ(run.exitCode, 0);
    const json displays = json::parse(run.out)["SPDisplaysDataType"][0]["spdisplays_ndrvs"];
    // The plugged monitor comes after the profile's own displays.
    ASSERT_EQ(displays.size(), 3u); // the built-in panel, Sidecar and the plugged monitor
    EXPECT_EQ(displays[0]["_name"], "Color LCD");
    EXPECT_EQ(displays[2]["_name"], "DELL U2719D");
    EXPECT_EQ(displays[2]["spdisplays_connection_type"], "spdisplays_hdmi");

    // Disconnected displays of the profile leave it (numbers as the report writes them).
    const auto without = runTool("system_profiler", {"-json", "SPDisplaysDataType"},
                                 {{"TESSIV_MACHINE", "mbp18-apple-silicon"}, {"TESSIV_SIM_PLUGGED_DISPLAYS", plugged},
                                  {"TESSIV_SIM_UNPLUGGED_DISPLAYS", R"(["3","99"])"}});
    ASSERT_EQ(without.exitCode, 0);
    const json left = json::parse(without.out)["SPDisplaysDataType"][0]["spdisplays_ndrvs"];
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]["_name"], "Color LCD");
    EXPECT_EQ(left[1]["_name"], "DELL U2719D");

    // Other reports leave the recorded output as it is.
    const auto plain = runTool("system_profiler", {"SPHardwareDataType"},
                               {{"TESSIV_MACHINE", "mbp18-apple-silicon"}});
    const auto withList = runTool("system_profiler", {"SPHardwareDataType"},
                                  {{"TESSIV_MACHINE", "mbp18-apple-silicon"}, {"TESSIV_SIM_PLUGGED_DISPLAYS", plugged}});
    // A non-empty plain output makes the equality check below meaningful.
    EXPECT_FALSE(plain.out.empty());
    EXPECT_EQ(withList.out, plain.out);

    // A value that is not a JSON list stops the tool with a usage error naming the variable.
    for (const char *variable : {"TESSIV_SIM_PLUGGED_DISPLAYS", "TESSIV_SIM_UNPLUGGED_DISPLAYS"})
        for (const char *bad : {"[{", "{}", "7"}) {
            SCOPED_TRACE(std::string(variable) + " " + bad);
            const auto refused = runTool("system_profiler", {"-json", "SPDisplaysDataType"},
                                         {{"TESSIV_MACHINE", "mbp18-apple-silicon"}, {variable, bad}});
            // Refusal exits with 64, prints nothing on stdout, and names the variable on stderr.
            EXPECT_EQ(refused.exitCode, 64);
            EXPECT_EQ(refused.out, "");
            EXPECT_NE(refused.err.find(variable), std::string::npos);
        }
}
